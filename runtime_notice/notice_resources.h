/*
 * Resource numbers and texts of QORB Runtime, the single source for both builds: windres reads
 * this file through its C preprocessor to fill the Win32 string table and menus, and the Qt
 * build keys its own string table by the same numbers. It must stay plain C preprocessor input
 * for that reason. Texts are UTF-8; the .rc declares code page 65001 so windres turns them into
 * the UTF-16 that LoadStringW hands out.
 */
#ifndef QORB_NOTICE_RESOURCES_H
#define QORB_NOTICE_RESOURCES_H

#define IDS_QORB_TITLE    103
#define IDS_QORB_MESSAGE  104
#define IDS_QORB_CLASS    109

#define IDR_QORB_MENU     109
#define IDR_QORB_ACCEL    109
#define IDI_QORB_ICON     107

/* Command 104 is what the two accelerators send; nothing handles it, on purpose. */
#define IDM_QORB_IDLE     104
#define IDM_QORB_CLOSE    105

#define QORB_TEXT_TITLE "QORB Runtime"
#define QORB_TEXT_CLASS "QORBRUNTIME"

#define QORB_TEXT_MESSAGE_JA "\nランタイムのインストールが完了しました。\n\nQORB Runtimeはアンインストールして構いません。必要なランタイムファイルはそのまま残ります。\n\nメモリ消費が増えるなどパソコンの動作には影響を与えませんので、ランタイムのインストール状況を把握するために残しておいても大丈夫です。\n\n"
#define QORB_TEXT_MESSAGE_EN "\nRuntime install completed.\n\nIt's okay even if you uninstall this.\n\nRuntime file will never be deleted at this app uninstall time."

#define QORB_TEXT_CLOSE_JA "閉じる(&X)"
#define QORB_TEXT_CLOSE_EN "Close(&X)"

#endif
