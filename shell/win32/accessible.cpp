/*
 * Answers screen readers that ask for the window's client area, and tells them when its name or
 * text changes. answer_reader starts COM and makes one ClientDocument on the first request, then
 * hands out that same object again; its answers about name and value are read from the viewer at
 * each call. tell_readers works apart from the object: it compares the present name and lines with
 * the copies last announced and raises an event on a difference. release_reader_document detaches
 * the object from the viewer before dropping the window's reference, so a reader may hold it
 * longer than the window lives.
 */
#include "shell/win32/accessible.h"

#include <oleacc.h>

#include <new>
#include <string_view>

#include "viewer/accessible_name.h"
#include "viewer/shown_text.h"

namespace {

// The interface's identifier as data of this program. MinGW's oleacc import library exports
// IID_IAccessible as a stub of code, whose bytes are no identifier: an interface marshalled by
// that name is refused with E_NOINTERFACE.
constexpr IID ACCESSIBLE_INTERFACE = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The type counts as well as the value: an empty variant, or a zero of another type, is not taken
// for the document.
bool is_self(const VARIANT &child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

void set_long(VARIANT *out, LONG value) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = value;
}

// The document of the window's client area. Its one reference of its own is the window's; the
// viewer is read when a reader asks, so the answers are always those of the moment.
class ClientDocument final : public IAccessible {
  public:
    ClientDocument(HWND window, const Viewer &viewer) : window_(window), viewer_(&viewer) {}

    // No call reads the viewer once the window has gone.
    void cut_off() {
        viewer_ = nullptr;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all
        // three identifiers, and COM's rule that IUnknown is the same pointer at each query holds.
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
            IsEqualIID(id, ACCESSIBLE_INTERFACE)) {
            *out = static_cast<IAccessible *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        // A plain count, not an interlocked one: it relies on the calls arriving on the window's
        // thread.
        return ++references_;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied because references_ is gone after the delete, and the return value
        // must not be read from it.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch: no type information; readers call the methods of IAccessible directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
        if (info != nullptr) {
            *info = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *,
                                     EXCEPINFO *, UINT *) override {
        return E_NOTIMPL;
    }

    // IAccessible: the parent is the window itself, as the system presents it.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override {
        if (parent == nullptr) {
            return E_POINTER;
        }
        *parent = nullptr;
        // window_ is never cleared, so a null viewer_ also marks the window as gone and is tested
        // before the handle is used.
        if (viewer_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        return CreateStdAccessibleObject(window_, OBJID_WINDOW, IID_IDispatch,
                                         reinterpret_cast<void **>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG *count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch **child) override {
        if (child == nullptr) {
            return E_POINTER;
        }
        *child = nullptr;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override {
        if (name == nullptr) {
            return E_POINTER;
        }
        *name = nullptr;
        // The out pointer is cleared before this check, so a refused call leaves the caller null
        // and not a stray string to free.
        const HRESULT checked = check(child);
        if (checked != S_OK) {
            return checked;
        }
        AccessibleName text;
        accessible_name(*viewer_, text);
        *name = SysAllocString(reinterpret_cast<const OLECHAR *>(text.text));
        // The BSTR is a copy that the caller frees with SysFreeString; it does not depend on the
        // local text.
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override {
        if (value == nullptr) {
            return E_POINTER;
        }
        *value = nullptr;
        const HRESULT checked = check(child);
        if (checked != S_OK) {
            return checked;
        }
        static ShownText shown; // a few KiB, kept off the stack of the message loop
        shown_text(*viewer_, shown);
        // Two passes over the same text: this one counts, the later one fills. "a\nb" counts 4
        // units; SysAllocStringLen adds room for a zero after them, which is where with_crlf
        // writes its own at index 4. An empty text still gets an allocated, empty BSTR, so null
        // means only that memory ran out.
        const size_t units = with_crlf(shown.text, nullptr);
        *value = SysAllocStringLen(nullptr, static_cast<UINT>(units));
        if (*value == nullptr) {
            return E_OUTOFMEMORY;
        }
        with_crlf(shown.text, *value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override {
        if (role == nullptr) {
            return E_POINTER;
        }
        // Makes the variant VT_EMPTY first, so the caller can clear it whatever the outcome.
        VariantInit(role);
        const HRESULT checked = check(child);
        if (checked != S_OK) {
            return checked;
        }
        set_long(role, ROLE_SYSTEM_DOCUMENT);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override {
        if (state == nullptr) {
            return E_POINTER;
        }
        VariantInit(state);
        const HRESULT checked = check(child);
        if (checked != S_OK) {
            return checked;
        }
        LONG bits = STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE;
        if (is_active()) {
            bits |= STATE_SYSTEM_FOCUSED;
        }
        set_long(state, bits);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *focus) override {
        if (focus == nullptr) {
            return E_POINTER;
        }
        VariantInit(focus);
        if (viewer_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        if (!is_active()) {
            // A success code with an empty variant: the call worked, and nothing here has the
            // focus.
            return S_FALSE;
        }
        set_long(focus, CHILDID_SELF);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *selection) override {
        if (selection == nullptr) {
            return E_POINTER;
        }
        VariantInit(selection);
        return S_FALSE; // no children, none selected
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG *left, LONG *top, LONG *width, LONG *height,
                                          VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
            return E_POINTER;
        }
        *left = *top = *width = *height = 0;
        const HRESULT checked = check(child);
        if (checked != S_OK) {
            return checked;
        }
        RECT area;
        if (!GetClientRect(window_, &area)) {
            return E_FAIL;
        }
        // Maps the two corners as two points from client to screen coordinates. A 663 x 506 client
        // area whose corner is at (100, 50) becomes 100, 50, 763, 556, and the subtractions below
        // give 663 and 506 again.
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT *>(&area), 2);
        *left = area.left;
        *top = area.top;
        *width = area.right - area.left;
        *height = area.bottom - area.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT *end) override {
        if (end == nullptr) {
            return E_POINTER;
        }
        VariantInit(end);
        const HRESULT checked = check(start);
        if (checked != S_OK) {
            return checked;
        }
        // The directions run without a gap from NAVDIR_UP (1) to NAVDIR_LASTCHILD (8), so 0 and 9
        // are refused.
        if (direction < NAVDIR_UP || direction > NAVDIR_LASTCHILD) {
            return E_INVALIDARG;
        }
        return S_FALSE; // no children, and the window's frame answers for its neighbours
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT *found) override {
        if (found == nullptr) {
            return E_POINTER;
        }
        VariantInit(found);
        if (viewer_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        RECT area;
        POINT point = {x, y};
        // ScreenToClient rewrites point in place and so must come before PtInRect. The right and
        // bottom edges are outside: in an area 663 wide, x = 662 hits and 663 misses. A failed
        // call counts as a miss.
        if (!GetClientRect(window_, &area) || !ScreenToClient(window_, &point) ||
            !PtInRect(&area, point)) {
            return S_FALSE;
        }
        set_long(found, CHILDID_SELF);
        return S_OK;
    }

    // What a document that only shows text does not have.
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR *text) override {
        return none(text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR *text) override {
        return none(text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT, LONG *topic) override {
        if (topic != nullptr) {
            *topic = 0;
        }
        return none(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR *text) override {
        return none(text);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR *text) override {
        return none(text);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override {
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    // Private, so that outside code cannot delete the object or put it on the stack; Release ends
    // it.
    ~ClientDocument() = default;

    // S_OK where the call is about the document itself and the window is still there.
    HRESULT check(const VARIANT &child) const {
        // Tested first, so a wrong child identifier gets E_INVALIDARG even after cut_off.
        if (!is_self(child)) {
            return E_INVALIDARG;
        }
        return viewer_ != nullptr ? S_OK : CO_E_OBJNOTCONNECTED;
    }
    // The window is one document, so being in the foreground counts as having the focus.
    // get_accState and get_accFocus both ask here and so agree.
    bool is_active() const {
        return GetForegroundWindow() == window_;
    }
    // Unlike the getters above, these properties accept a null out pointer and give the same
    // answer.
    static HRESULT none(BSTR *text) {
        if (text != nullptr) {
            *text = nullptr;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    HWND window_;
    // Not owned; null after cut_off.
    const Viewer *viewer_;
    // Starts at the window's own reference, which release_reader_document gives back.
    ULONG references_ = 1;
};

ClientDocument *document = nullptr; // made when a reader first asks
// Stays true after the document is released, so COM is not started a second time.
bool com_started = false;

// What readers were last told.
AccessibleName told_name{};
// Both copies start empty, so the first name or text that is not empty is announced.
ShownText told_text{};

} // namespace

// Counting and writing share one loop, so the two results cannot differ. The buffer must hold the
// returned count plus one unit for the zero. A CR already in the text is copied as it stands.
size_t with_crlf(const char16_t *text, wchar_t *out) {
    size_t units = 0;
    for (const char16_t *c = text; *c != 0; ++c) {
        if (*c == u'\n') {
            if (out != nullptr) {
                out[units] = L'\r';
            }
            ++units;
        }
        if (out != nullptr) {
            out[units] = static_cast<wchar_t>(*c);
        }
        ++units;
    }
    if (out != nullptr) {
        out[units] = L'\0';
    }
    return units;
}

// OBJID_CLIENT is -4: an object that arrives as 0x00000000FFFFFFFC is cut to 32 bits and read as
// signed, and so matches.
LRESULT answer_reader(HWND window, WPARAM flags, LPARAM object, const Viewer &viewer) {
    // The object's identifier comes as a 32-bit value, whatever the width of lParam.
    if (static_cast<LONG>(static_cast<DWORD>(object)) != OBJID_CLIENT) {
        return DefWindowProcW(window, WM_GETOBJECT, flags, object);
    }
    if (!com_started) {
        const HRESULT started =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        // S_FALSE, for COM already started on this thread in the same mode, passes as success.
        // After a failure com_started stays false and the next request tries again.
        if (FAILED(started)) {
            return DefWindowProcW(window, WM_GETOBJECT, flags, object);
        }
        com_started = true;
    }
    if (document == nullptr) {
        // The window and viewer of this first request are kept; later requests reuse the object
        // whatever they pass.
        document = new (std::nothrow) ClientDocument(window, viewer);
        if (document == nullptr) {
            return DefWindowProcW(window, WM_GETOBJECT, flags, object);
        }
    }
    // A reference for the reader to take, or a failure's HRESULT, which is negative.
    const LRESULT answer = LresultFromObject(ACCESSIBLE_INTERFACE, flags, document);
    return answer >= 0 ? answer : DefWindowProcW(window, WM_GETOBJECT, flags, object);
}

void tell_readers(HWND window, const Viewer &viewer) {
    AccessibleName name;
    accessible_name(viewer, name);
    if (std::u16string_view(name.text) != std::u16string_view(told_name.text)) {
        // Stored before the event goes out, so the same name is not announced again at the next
        // step.
        told_name = name;
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
    }
    static ShownText shown; // a few KiB, kept off the stack of the message loop
    shown_text(viewer, shown);
    // Compares the characters within each length, not the buffers' addresses or what lies beyond
    // the text.
    if (std::u16string_view(shown.text, shown.length) !=
        std::u16string_view(told_text.text, told_text.length)) {
        told_text = shown;
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
    }
}

void release_reader_document() {
    if (document == nullptr) {
        return;
    }
    // The viewer is detached first, so a call that still arrives finds none. CoDisconnectObject
    // then breaks the connections of other processes, and Release comes last because it may delete
    // the object. With the pointer null, a second call returns at once.
    document->cut_off();
    CoDisconnectObject(document, 0);
    document->Release();
    document = nullptr;
}
