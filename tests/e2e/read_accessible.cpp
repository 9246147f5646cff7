// Reads the viewer's window as a screen reader does, from another process: the object of its
// client area through AccessibleObjectFromWindow, and the changes it announces through an
// out-of-context WinEvent hook. Takes commands on standard input, one a line, and answers each
// on standard output, the answer ending with a line "end":
//
//   read   the object, asked for anew and held until the next read: "role N", "state 0xBITS",
//          "name UNITS", "value UNITS", "children N", "location X Y WIDTH HEIGHT"; then
//          "event EVENT OBJECT CHILD" for each name or value change heard from the window since
//          the last read, in the order heard
//   quit   ends with exit code 0
//
// Text is written as its UTF-16 units, four hexadecimal digits each, so that CR LF and every
// other character come through as they are. A call that fails is written as "error WHAT
// 0xHRESULT". At the start it writes "ready" once the hook is set, or an error and ends with
// exit code 1.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The interface's identifier as data of this program: MinGW's import library exports
// IID_IAccessible as a stub of code, not as the identifier.
constexpr IID ACCESSIBLE_INTERFACE = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr UINT WM_COMMAND_LINE = WM_APP + 1; // wParam: one of the commands below
enum Command : WPARAM { READ, QUIT };

struct Heard {
    DWORD event;
    LONG object;
    LONG child;
};

HWND viewer_window = nullptr;
std::vector<Heard> heard;

void CALLBACK hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (window == viewer_window) {
        heard.push_back(Heard{event, object, child});
    }
}

// Standard input on a thread of its own, so that the main thread waits in its message loop,
// where the hook's events arrive.
DWORD WINAPI read_commands(void *main_thread) {
    const DWORD thread = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(main_thread));
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strncmp(line, "read", 4) == 0) {
            PostThreadMessageW(thread, WM_COMMAND_LINE, READ, 0);
        } else if (std::strncmp(line, "quit", 4) == 0) {
            break;
        }
    }
    PostThreadMessageW(thread, WM_COMMAND_LINE, QUIT, 0);
    return 0;
}

// Lets the hook's pending events arrive.
void take_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

void print_text(const char *label, BSTR text) {
    std::printf("%s ", label);
    for (UINT i = 0; i < SysStringLen(text); ++i) {
        std::printf("%04x", static_cast<unsigned>(text[i]));
    }
    std::printf("\n");
}

void print_long(const char *label, const char *format, HRESULT result, const VARIANT &value) {
    if (FAILED(result)) {
        std::printf("error %s 0x%08lx\n", label, static_cast<unsigned long>(result));
    } else if (value.vt != VT_I4) {
        std::printf("error %s of type %u\n", label, static_cast<unsigned>(value.vt));
    } else {
        std::printf(format, label, static_cast<long>(value.lVal));
    }
}

IAccessible *held = nullptr;

void read_object() {
    take_messages();
    if (held != nullptr) {
        held->Release();
        held = nullptr;
    }
    HRESULT result = AccessibleObjectFromWindow(viewer_window, OBJID_CLIENT, ACCESSIBLE_INTERFACE,
                                                reinterpret_cast<void **>(&held));
    if (FAILED(result) || held == nullptr) {
        std::printf("error AccessibleObjectFromWindow 0x%08lx\n",
                    static_cast<unsigned long>(result));
        held = nullptr;
    } else {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        VARIANT value;
        VariantInit(&value);
        print_long("role", "%s %ld\n", held->get_accRole(self, &value), value);
        VariantClear(&value);
        print_long("state", "%s 0x%08lx\n", held->get_accState(self, &value), value);
        VariantClear(&value);
        const struct {
            const char *label;
            HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR *);
        } texts[] = {{"name", &IAccessible::get_accName}, {"value", &IAccessible::get_accValue}};
        for (const auto &text : texts) {
            BSTR got = nullptr;
            result = (held->*text.get)(self, &got);
            if (FAILED(result)) {
                std::printf("error %s 0x%08lx\n", text.label, static_cast<unsigned long>(result));
            } else {
                print_text(text.label, got);
            }
            SysFreeString(got);
        }
        LONG children = -1;
        result = held->get_accChildCount(&children);
        if (FAILED(result)) {
            std::printf("error children 0x%08lx\n", static_cast<unsigned long>(result));
        } else {
            std::printf("children %ld\n", static_cast<long>(children));
        }
        LONG x = 0, y = 0, width = 0, height = 0;
        result = held->accLocation(&x, &y, &width, &height, self);
        if (FAILED(result)) {
            std::printf("error location 0x%08lx\n", static_cast<unsigned long>(result));
        } else {
            std::printf("location %ld %ld %ld %ld\n", static_cast<long>(x), static_cast<long>(y),
                        static_cast<long>(width), static_cast<long>(height));
        }
    }
    // The events that the viewer sent before it answered have arrived by now.
    take_messages();
    for (const Heard &event : heard) {
        std::printf("event %04lx %ld %ld\n", static_cast<unsigned long>(event.event),
                    static_cast<long>(event.object), static_cast<long>(event.child));
    }
    heard.clear();
    std::printf("end\n");
    std::fflush(stdout);
}

} // namespace

int main() {
    viewer_window = FindWindowW(L"Marbelquintorvex", L"Marbelquintorvex");
    if (viewer_window == nullptr) {
        std::puts("error no window of class and name Marbelquintorvex");
        return 1;
    }
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(started)) {
        std::printf("error CoInitializeEx 0x%08lx\n", static_cast<unsigned long>(started));
        return 1;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(viewer_window, &process);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr,
                                         hear, process, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) {
        std::printf("error SetWinEventHook %lu\n", GetLastError());
        return 1;
    }
    // The thread's message queue exists before the reading thread posts to it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD main_thread = GetCurrentThreadId();
    HANDLE reader =
        CreateThread(nullptr, 0, read_commands,
                     reinterpret_cast<void *>(static_cast<UINT_PTR>(main_thread)), 0, nullptr);
    if (reader == nullptr) {
        std::printf("error CreateThread %lu\n", GetLastError());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_COMMAND_LINE) {
            if (message.wParam == QUIT) {
                break;
            }
            read_object();
            continue;
        }
        DispatchMessageW(&message);
    }
    if (held != nullptr) {
        held->Release();
    }
    UnhookWinEvent(hook);
    CoUninitialize();
    return 0;
}
