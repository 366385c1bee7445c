// QORB Runtime for Windows: one window with the install-completion message, built from the same
// resource numbers and texts as the Qt build. Only wide-character Win32 calls, no C++ library,
// so the executable needs nothing beyond the system DLLs.
#include <windows.h>

#include "notice_resources.h"

namespace {

constexpr int kTextCapacity = 255;

WCHAR titleText[kTextCapacity];
WCHAR classNameText[kTextCapacity];
WCHAR messageText[kTextCapacity];

LRESULT CALLBACK NoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        // The class redraws on every size change, so this wraps and centres afresh each time.
        DrawTextW(dc, messageText, -1, &client, DT_CENTER | DT_WORDBREAK);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_QORB_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        break;  // the accelerators' command 104 ends up in the default handling, doing nothing
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    LoadStringW(instance, IDS_QORB_TITLE, titleText, kTextCapacity);
    LoadStringW(instance, IDS_QORB_CLASS, classNameText, kTextCapacity);
    LoadStringW(instance, IDS_QORB_MESSAGE, messageText, kTextCapacity);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = NoticeWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QORB_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_QORB_MENU);
    windowClass.lpszClassName = classNameText;
    windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QORB_ICON));
    RegisterClassExW(&windowClass);

    HWND window = CreateWindowExW(0, classNameText, titleText, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, 0, 600, 300, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 0;  // an installer runs this: a missing notice must not read as a failed install

    ShowWindow(window, showCommand);
    UpdateWindow(window);

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_QORB_ACCEL));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
