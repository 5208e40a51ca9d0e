#pragma once
// RAII owners for the GLib objects the core uses.
#include <glib-object.h>

#include <memory>

namespace nimbrel {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GSourceRelease {
    void operator()(GSource* s) const {
        if (s) {
            g_source_destroy(s);
            g_source_unref(s);
        }
    }
};
using SourcePtr = std::unique_ptr<GSource, GSourceRelease>;

// Makes a fresh main context the thread default for the scope, so that
// asynchronous GIO calls can be driven on this thread alone.
class MainContextScope {
public:
    MainContextScope() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~MainContextScope() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    MainContextScope(const MainContextScope&) = delete;
    MainContextScope& operator=(const MainContextScope&) = delete;
    GMainContext* context() const { return context_; }

private:
    GMainContext* context_;
};

}  // namespace nimbrel
