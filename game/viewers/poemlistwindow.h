#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// Form6: the poem list, read from "ichirun.txt" in the current folder when the window is
// created and shown as it is, one line per line.
class PoemListWindow : public QWidget
{
    Q_OBJECT

public:
    static inline const QString FileName = QStringLiteral("ichirun.txt");
    // Twenty times the shipped list, room for a page of notes on every poem. A larger file
    // is shown up to here: a wrong file (a disc image, a log) would take the text box
    // seconds to lay out, and a single line of a megabyte longer still.
    static constexpr qint64 MaxBytes = 256 * 1024;
    // A line longer than this is shown in pieces of this length: the text box lays out a
    // line whole before it can draw any of it, and a line of a few hundred thousand
    // characters (a file that is no list, or one without line breaks) takes it seconds.
    // Far wider than the box, so a list's own lines never meet it.
    static constexpr qsizetype MaxLineLength = 1024;
    static inline const QString MissingText = QStringLiteral("ichirun.txtがありません。");
    static inline const QString CutNotice = QStringLiteral("（ファイルが大きすぎるため、途中までを表示しています。）");

    explicit PoemListWindow(QWidget *parent = nullptr);

    QPlainTextEdit *textBox() const { return m_text; }
    QPushButton *closeButton() const { return m_close; }

    // What the text box shows for the file `fileName`: its lines, each followed by a line
    // break and each longer one broken into pieces of MaxLineLength; the missing-file text
    // when it cannot be read.
    static QString readList(const QString &fileName);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPlainTextEdit *m_text = nullptr; // Text1
    QPushButton *m_close = nullptr;   // Command1
};

// Opens the poem list, or brings the open one to the front without reading the file again.
class PoemList : public QObject
{
    Q_OBJECT

public:
    explicit PoemList(QObject *parent = nullptr);
    ~PoemList() override;

    PoemListWindow *window() const { return m_window.data(); }

public slots:
    void open();

private:
    QPointer<PoemListWindow> m_window;
};
