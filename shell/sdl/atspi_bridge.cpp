// The accessibility bridge's module: ATK's objects for the viewer and its bridge to AT-SPI2, on a
// thread of their own that owns GLib's default main context and runs its loop.
#include "shell/sdl/atspi_bridge.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <pthread.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the viewer's thread hands the bridge.
struct Handed {
    std::u16string name;
    std::u16string text; // the lines on show, LF after each
    int x = 0;           // the window on the screen, in the desktop's units
    int y = 0;
    int width = 0;
    int height = 0;
    bool focused = false;
};

char toolkit_version[16];

// --- Between the threads -------------------------------------------------------------------

// What the bridge's thread reads is never destroyed: the thread may still run while the process
// ends and the destructors of static objects run.
std::mutex handed_mutex;
Handed &handed = *new Handed; // the newest of what was handed
bool posted = false;          // an idle callback that takes it up is on its way

gboolean take_handed(gpointer);

void hand(const Handed &next) {
    std::lock_guard<std::mutex> lock(handed_mutex);
    handed = next;
    if (!posted) {
        posted = true;
        g_idle_add(take_handed, nullptr); // safe from any thread; runs on the bridge's
    }
}

// --- The bridge's thread: the accessible objects and what they show ------------------------

struct Shown {
    AtkObject *application = nullptr;
    AtkObject *frame = nullptr;    // the window, named as the title bar reads
    AtkObject *document = nullptr; // the lines on show
    std::string name;
    std::u32string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool focused = false;
};

Shown &shown = *new Shown;

std::string utf8(const std::u32string &characters, size_t start, size_t end) {
    gchar *bytes = g_ucs4_to_utf8(reinterpret_cast<const gunichar *>(characters.data() + start),
                                  static_cast<glong>(end - start), nullptr, nullptr, nullptr);
    std::string out = bytes != nullptr ? bytes : "";
    g_free(bytes);
    return out;
}

std::u32string characters(const std::u16string &units) {
    std::u32string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        out.push_back(c);
    }
    return out;
}

bool is_space(char32_t c) {
    return c == U' ' || c == U'\n' || c == U'\t';
}

// The offsets where segments of this boundary begin, 0 and the text's end among them. A row of
// the view is as much as the viewer knows of a sentence.
std::vector<int> boundaries(AtkTextBoundary boundary) {
    const std::u32string &t = shown.text;
    const int n = static_cast<int>(t.size());
    std::vector<int> out{0};
    for (int i = 1; i < n; ++i) {
        bool starts = false;
        switch (boundary) {
        case ATK_TEXT_BOUNDARY_LINE_START:
        case ATK_TEXT_BOUNDARY_SENTENCE_START:
            starts = t[i - 1] == U'\n';
            break;
        case ATK_TEXT_BOUNDARY_LINE_END:
        case ATK_TEXT_BOUNDARY_SENTENCE_END:
            starts = t[i] == U'\n';
            break;
        case ATK_TEXT_BOUNDARY_WORD_START:
            starts = !is_space(t[i]) && is_space(t[i - 1]);
            break;
        case ATK_TEXT_BOUNDARY_WORD_END:
            starts = is_space(t[i]) && !is_space(t[i - 1]);
            break;
        case ATK_TEXT_BOUNDARY_CHAR:
            starts = true;
            break;
        }
        if (starts) {
            out.push_back(i);
        }
    }
    if (n > 0) {
        out.push_back(n);
    }
    return out;
}

// The segment of this boundary that holds the offset: empty at or past the text's end.
void segment(int offset, AtkTextBoundary boundary, gint *start, gint *end) {
    const int n = static_cast<int>(shown.text.size());
    *start = *end = n;
    if (offset < 0 || offset >= n) {
        return;
    }
    const std::vector<int> starts = boundaries(boundary);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        if (offset < starts[i + 1]) {
            *start = starts[i];
            *end = starts[i + 1];
            return;
        }
    }
}

gchar *text_between(gint start, gint end) {
    const gint n = static_cast<gint>(shown.text.size());
    if (end < 0 || end > n) {
        end = n;
    }
    start = CLAMP(start, 0, end);
    return g_strdup(utf8(shown.text, start, end).c_str());
}

gchar *get_text(AtkText *, gint start, gint end) {
    return text_between(start, end);
}

gint get_character_count(AtkText *) {
    return static_cast<gint>(shown.text.size());
}

gunichar get_character_at_offset(AtkText *, gint offset) {
    return offset >= 0 && offset < static_cast<gint>(shown.text.size()) ? shown.text[offset] : 0;
}

gint get_caret_offset(AtkText *) {
    return 0;
}

gint get_n_selections(AtkText *) {
    return 0;
}

gchar *get_text_at_offset(AtkText *, gint offset, AtkTextBoundary boundary, gint *start,
                          gint *end) {
    segment(offset, boundary, start, end);
    return text_between(*start, *end);
}

gchar *get_text_before_offset(AtkText *, gint offset, AtkTextBoundary boundary, gint *start,
                              gint *end) {
    segment(offset, boundary, start, end);
    if (*start > 0) {
        segment(*start - 1, boundary, start, end);
    } else {
        *end = 0;
    }
    return text_between(*start, *end);
}

gchar *get_text_after_offset(AtkText *, gint offset, AtkTextBoundary boundary, gint *start,
                             gint *end) {
    segment(offset, boundary, start, end);
    segment(*end, boundary, start, end);
    return text_between(*start, *end);
}

gchar *get_string_at_offset(AtkText *, gint offset, AtkTextGranularity granularity, gint *start,
                            gint *end) {
    AtkTextBoundary boundary = ATK_TEXT_BOUNDARY_LINE_START;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        boundary = ATK_TEXT_BOUNDARY_CHAR;
    } else if (granularity == ATK_TEXT_GRANULARITY_WORD) {
        boundary = ATK_TEXT_BOUNDARY_WORD_START;
    }
    segment(offset, boundary, start, end);
    return text_between(*start, *end);
}

void text_init(gpointer iface, gpointer) {
    AtkTextIface *text = static_cast<AtkTextIface *>(iface);
    text->get_text = get_text;
    text->get_character_count = get_character_count;
    text->get_character_at_offset = get_character_at_offset;
    text->get_caret_offset = get_caret_offset;
    text->get_n_selections = get_n_selections;
    text->get_text_at_offset = get_text_at_offset;
    text->get_text_before_offset = get_text_before_offset;
    text->get_text_after_offset = get_text_after_offset;
    text->get_string_at_offset = get_string_at_offset;
}

// The frame and the document both cover the window.
void get_extents(AtkComponent *, gint *x, gint *y, gint *width, gint *height,
                 AtkCoordType coordinates) {
    const bool on_screen = coordinates == ATK_XY_SCREEN;
    *x = on_screen ? shown.x : 0;
    *y = on_screen ? shown.y : 0;
    *width = shown.width;
    *height = shown.height;
}

void component_init(gpointer iface, gpointer) {
    static_cast<AtkComponentIface *>(iface)->get_extents = get_extents;
}

void window_init(gpointer, gpointer) {} // the window's signals, activate and deactivate

AtkStateSet *states(bool focusable) {
    AtkStateSet *set = atk_state_set_new();
    const AtkStateType always[] = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
                                   ATK_STATE_SHOWING};
    atk_state_set_add_states(set, const_cast<AtkStateType *>(always), G_N_ELEMENTS(always));
    if (focusable) {
        const AtkStateType document[] = {ATK_STATE_FOCUSABLE, ATK_STATE_READ_ONLY,
                                         ATK_STATE_MULTI_LINE};
        atk_state_set_add_states(set, const_cast<AtkStateType *>(document), G_N_ELEMENTS(document));
        if (shown.focused) {
            atk_state_set_add_state(set, ATK_STATE_FOCUSED);
        }
    } else if (shown.focused) {
        atk_state_set_add_state(set, ATK_STATE_ACTIVE);
    }
    return set;
}

// The one child of the application is the frame, the frame's the document.
AtkObject *child_of(AtkObject *object) {
    return object == shown.application ? shown.frame
           : object == shown.frame     ? shown.document
                                       : nullptr;
}

gint get_n_children(AtkObject *object) {
    return child_of(object) != nullptr ? 1 : 0;
}

AtkObject *ref_child(AtkObject *object, gint i) {
    AtkObject *child = i == 0 ? child_of(object) : nullptr;
    return child != nullptr ? static_cast<AtkObject *>(g_object_ref(child)) : nullptr;
}

gint get_index_in_parent(AtkObject *object) {
    return object == shown.application ? -1 : 0;
}

AtkStateSet *ref_frame_states(AtkObject *) {
    return states(false);
}

AtkStateSet *ref_document_states(AtkObject *) {
    return states(true);
}

void application_class_init(gpointer klass, gpointer) {
    AtkObjectClass *object = static_cast<AtkObjectClass *>(klass);
    object->get_n_children = get_n_children;
    object->ref_child = ref_child;
    object->get_index_in_parent = get_index_in_parent;
}

void frame_class_init(gpointer klass, gpointer data) {
    application_class_init(klass, data);
    static_cast<AtkObjectClass *>(klass)->ref_state_set = ref_frame_states;
}

void document_class_init(gpointer klass, gpointer data) {
    application_class_init(klass, data);
    static_cast<AtkObjectClass *>(klass)->ref_state_set = ref_document_states;
}

GType object_type(const char *name, GClassInitFunc class_init,
                  std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces) {
    const GType type =
        g_type_register_static_simple(ATK_TYPE_OBJECT, name, sizeof(AtkObjectClass), class_init,
                                      sizeof(AtkObject), nullptr, static_cast<GTypeFlags>(0));
    for (const auto &interface : interfaces) {
        const GInterfaceInfo info = {interface.second, nullptr, nullptr};
        g_type_add_interface_static(type, interface.first, &info);
    }
    return type;
}

AtkObject *make_object(GType type, AtkRole role, AtkObject *parent) {
    AtkObject *object = static_cast<AtkObject *>(g_object_new(type, nullptr));
    atk_object_set_role(object, role);
    if (parent != nullptr) {
        atk_object_set_parent(object, parent);
    }
    return object;
}

// --- ATK's link to the toolkit: the root, and the bridge's event listeners -----------------

std::map<guint, guint> &hooks = *new std::map<guint, guint>; // each listener's hook, its signal

// A listener for "Toolkit:Type:signal", on every object of that type: an emission hook. The
// form "window:activate" is the toolkit's own, which the viewer has none of: 0 tells the
// bridge to ask for the window's signals by their type, as "Atk:AtkWindow:activate".
guint add_global_event_listener(GSignalEmissionHook listener, const gchar *event_type) {
    gchar **parts = g_strsplit(event_type, ":", 3);
    guint hook = 0;
    if (g_strv_length(parts) == 3) {
        const GType type = g_type_from_name(parts[1]);
        if (type != 0) {
            // Referenced for good: the signals of a type exist while its class does.
            if (G_TYPE_IS_INTERFACE(type)) {
                g_type_default_interface_ref(type);
            } else {
                g_type_class_ref(type);
            }
            const guint signal = g_signal_lookup(parts[2], type);
            if (signal != 0) {
                hook = static_cast<guint>(
                    g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr));
                hooks[hook] = signal;
            }
        }
    }
    g_strfreev(parts);
    return hook;
}

void remove_global_event_listener(guint hook) {
    const auto found = hooks.find(hook);
    if (found != hooks.end()) {
        g_signal_remove_emission_hook(found->second, found->first);
        hooks.erase(found);
    }
}

AtkObject *get_root() {
    return shown.application;
}

const gchar *get_toolkit_name() {
    return "SDL";
}

const gchar *get_toolkit_version() {
    return toolkit_version;
}

// --- Taking up what was handed --------------------------------------------------------------

void show_focus(bool focused) {
    shown.focused = focused;
    if (focused) {
        g_signal_emit_by_name(shown.frame, "activate");
        atk_object_notify_state_change(shown.frame, ATK_STATE_ACTIVE, TRUE);
        atk_object_notify_state_change(shown.document, ATK_STATE_FOCUSED, TRUE);
    } else {
        atk_object_notify_state_change(shown.document, ATK_STATE_FOCUSED, FALSE);
        atk_object_notify_state_change(shown.frame, ATK_STATE_ACTIVE, FALSE);
        g_signal_emit_by_name(shown.frame, "deactivate");
    }
}

// A new text: the old one removed, then the new one inserted, as readers hear a change.
void show_text(std::u32string text) {
    if (!shown.text.empty()) {
        const std::string old = utf8(shown.text, 0, shown.text.size());
        const gint length = static_cast<gint>(shown.text.size());
        shown.text.clear();
        g_signal_emit_by_name(shown.document, "text-remove::system", 0, length, old.c_str());
    }
    shown.text = std::move(text);
    if (!shown.text.empty()) {
        const std::string now = utf8(shown.text, 0, shown.text.size());
        g_signal_emit_by_name(shown.document, "text-insert::system", 0,
                              static_cast<gint>(shown.text.size()), now.c_str());
    }
}

gboolean take_handed(gpointer) {
    Handed next;
    {
        std::lock_guard<std::mutex> lock(handed_mutex);
        next = handed;
        posted = false;
    }
    shown.x = next.x;
    shown.y = next.y;
    shown.width = next.width;
    shown.height = next.height;
    const std::u32string name_characters = characters(next.name);
    const std::string name = utf8(name_characters, 0, name_characters.size());
    if (name != shown.name) {
        shown.name = name;
        atk_object_set_name(shown.frame, name.c_str()); // heard as the name's change
    }
    std::u32string text = characters(next.text);
    if (text != shown.text) {
        show_text(std::move(text));
    }
    if (next.focused != shown.focused) {
        show_focus(next.focused);
    }
    return G_SOURCE_REMOVE;
}

// The bridge's thread: the objects, ATK's link to them, the bridge on GLib's default main
// context, and that context's loop, which waits for the bus and for what is handed.
void run_bridge() {
    pthread_setname_np(pthread_self(), "atk-bridge"); // as a process listing names it
    const GType application_type =
        object_type("MarbelquintorvexApplication", application_class_init, {});
    const GType frame_type =
        object_type("MarbelquintorvexFrame", frame_class_init,
                    {{ATK_TYPE_COMPONENT, component_init}, {ATK_TYPE_WINDOW, window_init}});
    const GType document_type =
        object_type("MarbelquintorvexDocument", document_class_init,
                    {{ATK_TYPE_COMPONENT, component_init}, {ATK_TYPE_TEXT, text_init}});
    shown.application = make_object(application_type, ATK_ROLE_APPLICATION, nullptr);
    atk_object_set_name(shown.application, "marbelquintorvex");
    shown.frame = make_object(frame_type, ATK_ROLE_FRAME, shown.application);
    shown.document = make_object(document_type, ATK_ROLE_DOCUMENT_TEXT, shown.frame);

    AtkUtilClass *util = static_cast<AtkUtilClass *>(g_type_class_ref(ATK_TYPE_UTIL));
    util->add_global_event_listener = add_global_event_listener;
    util->remove_global_event_listener = remove_global_event_listener;
    util->get_root = get_root;
    util->get_toolkit_name = get_toolkit_name;
    util->get_toolkit_version = get_toolkit_version;

    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        return; // no accessibility bus after all: nothing is registered
    }
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
marbelquintorvex_bridge_start(const char *version) {
    g_strlcpy(toolkit_version, version, sizeof toolkit_version);
    std::thread(run_bridge).detach();
}

extern "C" __attribute__((visibility("default"))) void
marbelquintorvex_bridge_hand(const BridgeState *state) {
    Handed next;
    next.name.assign(state->name, state->name_length);
    next.text.assign(state->text, state->text_length);
    next.x = state->x;
    next.y = state->y;
    next.width = state->width;
    next.height = state->height;
    next.focused = state->focused;
    hand(next);
}
