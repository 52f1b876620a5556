#pragma once
// The operating-system device: window, message pump, message boxes, memory status, priority, clock.
// Back ends: SDL2 (sdl_os.cpp) and a scripted one for tests (scripted_os.cpp). The game sees window
// messages shaped as the window procedure expects them; the numbers are the ones the game uses.

#include <cstdint>
#include <cstdio>
#include <string>

// Window messages.
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr uint32_t WM_EXITMENULOOP = 0x0212;
constexpr uint32_t MM_MCINOTIFY = 0x03B9;

// WM_ACTIVATE: low word of wParam; high word non-zero when minimised.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;
// WM_SIZE
constexpr uint32_t SIZE_MINIMIZED = 1;
// WM_SYSCOMMAND (low four bits masked off)
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;
// MM_MCINOTIFY wParam
constexpr uint32_t MCI_NOTIFY_SUCCESSFUL = 0x0001;

// Virtual keys the keyboard translation produces.
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;

using PlatWindow = uintptr_t; // 0 is no window

struct PlatMessage {
    PlatWindow window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Message box kinds and answers.
enum class BoxKind { Warning, AbortRetryIgnore };
enum class BoxAnswer { Ok, Abort, Retry, Ignore };

struct PlatRect {
    int32_t left, top, right, bottom;
};

struct PlatformOs {
    bool (*init)();
    // Ends the platform; the window, which lives until then, goes with it.
    void (*quit)();
    // Window of the screen; shown with the input focus. The device posts the first activation itself.
    PlatWindow (*createWindow)(const char* title, int32_t width, int32_t height, bool fullscreen);
    void (*destroyWindow)(PlatWindow window);
    // Shows the window when it was hidden; a minimised window stays minimised.
    void (*showWindow)(PlatWindow window);
    bool (*getWindowRect)(PlatWindow window, PlatRect* windowRect, PlatRect* clientRect);
    void (*setWindowRect)(PlatWindow window, const PlatRect* windowRect);
    void (*getDesktopSize)(int32_t* width, int32_t* height);
    // The next message without waiting; false when none is waiting.
    bool (*peekMessage)(PlatMessage* msg);
    // The next message, waiting for it.
    void (*waitMessage)(PlatMessage* msg);
    void (*postMessage)(const PlatMessage* msg);
    // Text in Windows-1252; the answer is the button chosen, or the default when no box can be shown.
    BoxAnswer (*messageBox)(const char* caption, const char* text, BoxKind kind);
    // Available physical memory plus available swap, in bytes.
    uint64_t (*availableMemory)();
    void (*setLowPriority)();
    // Monotonic milliseconds, masked to 31 bits.
    uint32_t (*milliseconds)();
    // Monotonic microseconds from an arbitrary start, for measuring.
    uint64_t (*microseconds)();
    void (*getCursorPos)(int32_t* x, int32_t* y);
    void (*setCursorPos)(int32_t x, int32_t y);
    void (*showCursor)(bool show);
};

// The device in use: the scripted back end until the executable installs the real one.
extern const PlatformOs* gOs;
extern const PlatformOs kScriptedOs;

// Posts the quit message.
void PLAT_PostQuit();

// Paths. A drive name ("C:/tal/video.cfg", "c:\kcaps\1.tga") maps into the per-user data folder with
// '\' turned into '/'; any other name stays relative to the working folder, the data root. The per-user
// folders are $XDG_DATA_HOME and $XDG_CONFIG_HOME when those are absolute paths (a relative one is
// ignored), else ~/.local/share and ~/.config; each with "talvane/corvane/" behind it.
std::string PLAT_UserDataFolder();
std::string PLAT_UserConfigFolder();
std::string PLAT_MapPath(const char* name);
// The file a data file name stands for: the mapped path, relative names matched without regard to case.
std::string PLAT_DataFilePath(const char* name);
// Opens a data file by the game's name: drive names map, relative names are matched without regard to
// case, and a write mode creates the missing folders (mode 0700). A memory file of the name is opened
// for reading in place of the file system's. Null, with errno set, when it does not open; a folder never
// opens (EISDIR).
std::FILE* PLAT_OpenDataFile(const char* name, const char* mode);
// Files held in memory under data-file names (compared without regard to case), read in place of the
// files of the data root: the fuzz targets feed the readers this way, with no disk and no change of the
// working folder. Setting a name again replaces its bytes; streams open on the old bytes must be closed
// first.
void PLAT_SetMemoryFile(const char* name, const void* bytes, size_t size);
void PLAT_RemoveMemoryFiles();
// The memory file of the name opened for reading, or null when there is none.
std::FILE* PLAT_OpenMemoryFile(const char* name);
// Creates every missing folder of the path's parent.
bool PLAT_MakeParentFolders(const std::string& path);
