/*
 * Binds the reading submenu's actions to a ReadingChoice. The constructor loads the stored choice,
 * checks the matching actions, and connects each action to a handler that copies the current
 * choice, changes one field and passes it to choose. choose re-checks the actions, then saves and
 * emits choiceChanged only when the choice differs. The recordings' folder is asked for through
 * the injected chooser, whose empty answer is a cancel.
 */
#include "speech/readingmenu.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QSettings>

namespace {

struct ModeItem
{
    const char *name;
    ReadingChoice::Mode mode;
};
// Action names paired with the mode each picks; showChoice checks the one whose mode is in force.
constexpr ModeItem ReadingModeItems[] = {
    {"readingOff", ReadingChoice::Mode::Off},
    {"readingVoiceAndText", ReadingChoice::Mode::VoiceAndText},
    {"readingVoiceOnly", ReadingChoice::Mode::VoiceOnly},
};

struct BuiltInVoiceItem
{
    const char *name;
    VoiceKind kind;
    const char *word; // as the recordings' tip names it
};
constexpr BuiltInVoiceItem BuiltInVoiceItems[] = {
    {"voiceFemale", VoiceKind::Female, "女声"},
    {"voiceMale", VoiceKind::Male, "男声"},
};

struct VolumeItem
{
    const char *name;
    int percent;
};
constexpr VolumeItem VolumeItems[] = {
    {"volume100", 100}, {"volume80", 80}, {"volume60", 60}, {"volume40", 40}, {"volume20", 20},
};

} // namespace

QString ReadingMenu::chooseFolder(QWidget *parent, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("録音のフォルダを選んでください"),
                                             start.isEmpty() ? QDir::homePath() : start);
}

ReadingMenu::ReadingMenu(const ActionLookup &actions, QWidget *parent, FolderChooser chooser)
    : QObject(parent)
    , m_actions(actions)
    , m_parent(parent)
    , m_chooser(std::move(chooser))
{
    QSettings settings;
    // The damaged flag is dropped here: a damaged value has already been replaced by its default.
    m_choice = ReadingChoice::load(settings).choice;
    showChoice();

    const auto on = [this](const char *name, auto handler) {
        connect(m_actions(QLatin1String(name)), &QAction::triggered, this, handler);
    };
    for (const ModeItem &item : ReadingModeItems) {
        on(item.name, [this, mode = item.mode] {
            ReadingChoice choice = m_choice;
            choice.mode = mode;
            choose(choice);
        });
    }
    for (const VolumeItem &item : VolumeItems) {
        on(item.name, [this, percent = item.percent] {
            ReadingChoice choice = m_choice;
            choice.volumePercent = percent;
            choose(choice);
        });
    }
    for (const BuiltInVoiceItem &item : BuiltInVoiceItems) {
        // Picking a built-in voice also leaves the recordings, yet keeps their folder for a later
        // pick.
        on(item.name, [this, kind = item.kind] {
            ReadingChoice choice = m_choice;
            choice.voice = ReadingChoice::Voice::Synthesized;
            choice.builtInVoice = kind;
            choose(choice);
        });
    }
    on("voiceRecordings", [this] { chooseRecordings(); });
}

void ReadingMenu::showChoice()
{
    for (const ModeItem &item : ReadingModeItems)
        m_actions(QLatin1String(item.name))->setChecked(item.mode == m_choice.mode);
    // fillingVoice follows builtInVoice even while recordings are in force, since that voice reads
    // what the recordings lack.
    const char *fillingVoice = "";
    for (const BuiltInVoiceItem &item : BuiltInVoiceItems) {
        m_actions(QLatin1String(item.name))
            ->setChecked(m_choice.voice == ReadingChoice::Voice::Synthesized && m_choice.builtInVoice == item.kind);
        if (m_choice.builtInVoice == item.kind)
            fillingVoice = item.word;
    }
    QAction *recordings = m_actions(QStringLiteral("voiceRecordings"));
    recordings->setChecked(m_choice.voice == ReadingChoice::Voice::Recordings);
    // The folder in force, and who reads what it lacks, are one hover away.
    recordings->setToolTip(m_choice.recordingsFolder.isEmpty()
                               ? QString()
                               : QStringLiteral("%1\n録音のない句は%2で読みます")
                                     .arg(QDir::toNativeSeparators(m_choice.recordingsFolder), QString::fromUtf8(fillingVoice)));
    // A volume kept by hand between the steps checks the nearest step.
    const VolumeItem *nearest = &VolumeItems[0];
    // The strict comparison keeps the earlier, louder step on a tie. A volume of 50 is 10 from
    // both 60 and 40, so 60 stays checked; 90 checks 100.
    for (const VolumeItem &item : VolumeItems) {
        if (std::abs(item.percent - m_choice.volumePercent) < std::abs(nearest->percent - m_choice.volumePercent))
            nearest = &item;
    }
    m_actions(QLatin1String(nearest->name))->setChecked(true);
    // While reading is off, the voice and volume actions cannot be picked, but their kept values
    // stay unchanged.
    for (const char *name : {"voiceFemale", "voiceMale", "voiceRecordings", "volume"})
        m_actions(QLatin1String(name))->setEnabled(m_choice.reads());
}

void ReadingMenu::choose(const ReadingChoice &choice)
{
    const bool changed = !(choice == m_choice);
    m_choice = choice;
    // The checks are refreshed even when nothing changed, since triggering a checkable action
    // toggles its own check: re-picking the mode in force restores its check. Saving and
    // signalling happen only on a real change.
    showChoice();
    if (!changed)
        return;
    QSettings settings;
    m_choice.save(settings);
    emit choiceChanged(m_choice);
}

void ReadingMenu::chooseRecordings()
{
    // The dialog opens at the current folder. Picking that same folder while recordings are
    // already in force changes nothing, so nothing is saved.
    const QString folder = m_chooser(m_parent, m_choice.recordingsFolder);
    if (folder.isEmpty()) {
        showChoice(); // a cancel keeps the voice in force checked
        return;
    }
    ReadingChoice choice = m_choice;
    choice.voice = ReadingChoice::Voice::Recordings;
    choice.recordingsFolder = folder;
    choose(choice);
}
