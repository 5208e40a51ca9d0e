#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

#include "app/methods.hpp"
#include "model/json_writer.hpp"
#include "shell/background.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_files.hpp"
#include "shell/page_scripts.hpp"

namespace nimbrel::shell {

namespace {

constexpr const char* kHandlerName = "nimbrel";

struct Call {
    std::string Id;
    std::string Method;
    std::string ArgsJson;
};

Result<Call> parseCall(const std::string& text) {
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return MakeError("the bridge expects a call as a JSON object");
    const auto id = doc.find("id");
    if (id == doc.end() || !id->is_string()) return MakeError("the call carries no identifier");
    const auto method = doc.find("method");
    if (method == doc.end() || !method->is_string()) return MakeError("the call names no method");
    const auto args = doc.find("args");
    if (args != doc.end() && !args->is_array()) return MakeError("the arguments of a call must be a list");
    return Call{id->get<std::string>(), method->get<std::string>(), args == doc.end() ? "[]" : args->dump()};
}

struct BridgeTarget {
    app::Page* Page;
    const StartupGate* Gate;
    WebKitWebView* View;
};

// Delivers a call's outcome (its settling script, written on the call's own
// thread: a big queue's is over a hundred megabytes) to the page, on the
// window's thread.
void settle(WebKitWebView* view, const std::string& script) {
    if (gtk_widget_in_destruction(GTK_WIDGET(view)) || !gtk_widget_get_parent(GTK_WIDGET(view))) return;
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean onCall(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const auto* target = static_cast<const BridgeTarget*>(data);
    // The reply is given now, while WebKit's context for it is alive: a reply
    // held across a long call can outlive that context and crash the program.
    // The result follows through settle().
    Result<Call> call = MakeError("the bridge expects a call as JSON text");
    if (jsc_value_is_string(message)) {
        gchar* text = jsc_value_to_string(message);
        call = parseCall(text ? text : "");
        g_free(text);
    }
    if (!call) {
        webkit_script_message_reply_return_error_message(reply, call.message().c_str());
        return TRUE;
    }
    const Status started = RunInBackground([target = *target, call = *call] {
        target.Gate->Wait();
        const auto result = app::CallMethod(*target.Page, call.Method, call.ArgsJson);
        PostToMain([view = target.View, script = SettleScript(call.Id, result)] { settle(view, script); });
    });
    if (!started) {
        webkit_script_message_reply_return_error_message(reply,
                                                         ("could not start the call: " + started.message()).c_str());
        return TRUE;
    }
    JSCValue* accepted = jsc_value_new_undefined(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, accepted);
    g_object_unref(accepted);
    return TRUE;
}

}  // namespace

void InstallBridge(WebKitUserContentManager* content, WebKitWebView* view, app::Page& page, const StartupGate& gate) {
    const std::string source = BridgeScript();
    // Only the page's own documents get the bridge.
    static const char* const kAllowList[] = {"app://nimbrel/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllowList, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    // Lives as long as the program: calls may outlast the window.
    auto* target = new BridgeTarget{&page, &gate, WEBKIT_WEB_VIEW(g_object_ref(view))};
    g_signal_connect(content, "script-message-with-reply-received::nimbrel", G_CALLBACK(onCall), target);
}

}  // namespace nimbrel::shell
