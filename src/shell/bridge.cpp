#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <thread>

#include "app/methods.hpp"
#include "model/json_writer.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_files.hpp"

namespace nimbrel::shell {

namespace {

constexpr const char* kHandlerName = "nimbrel";

struct Call {
    std::string method;
    std::string argsJson;
};

Result<Call> parseCall(const std::string& text) {
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return MakeError("the bridge expects a call as a JSON object");
    const auto method = doc.find("method");
    if (method == doc.end() || !method->is_string()) return MakeError("the call names no method");
    const auto args = doc.find("args");
    if (args != doc.end() && !args->is_array()) return MakeError("the arguments of a call must be a list");
    return Call{method->get<std::string>(), args == doc.end() ? "[]" : args->dump()};
}

// Holds what an answer needs until it is given, on the window's thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    void Answer(const Result<std::string>& result) {
        if (!result) {
            webkit_script_message_reply_return_error_message(reply, result.message().c_str());
            return;
        }
        // The answer travels as JSON text and is parsed in the page: a large
        // queue as one string crosses to the web process far faster than the
        // same data built as an object graph here and serialised across.
        JSCValue* value = jsc_value_new_string(context, result->c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

struct BridgeTarget {
    app::App* app;
    const StartupGate* gate;
};

gboolean onCall(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const auto* target = static_cast<const BridgeTarget*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    if (!jsc_value_is_string(message)) {
        pending->Answer(MakeError("the bridge expects a call as JSON text"));
        return TRUE;
    }
    gchar* text = jsc_value_to_string(message);
    auto call = parseCall(text ? text : "");
    g_free(text);
    if (!call) {
        pending->Answer(call.error());
        return TRUE;
    }
    try {
        std::thread([target = *target, call = std::move(*call), pending] {
            target.gate->Wait();
            auto result = app::CallMethod(*target.app, call.method, call.argsJson);
            PostToMain([pending, result = std::move(result)] { pending->Answer(result); });
        }).detach();
    } catch (const std::exception& e) {
        pending->Answer(MakeError(std::string("could not start the call: ") + e.what()));
    }
    return TRUE;
}

}  // namespace

void InstallBridge(WebKitUserContentManager* content, app::App& app, const StartupGate& gate) {
    const std::string source = BridgeScript();
    // Only the page's own documents get the bridge.
    static const char* const kAllowList[] = {"app://nimbrel/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllowList, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    // Lives as long as the program: calls may outlast the window.
    auto* target = new BridgeTarget{&app, &gate};
    g_signal_connect(content, "script-message-with-reply-received::nimbrel", G_CALLBACK(onCall), target);
}

std::string EventScript(std::string_view name, const std::vector<std::string>& items) {
    std::string script = "__nimbrelDispatch(";
    model::AppendJsonString(script, name);
    for (const auto& item : items) {
        script += ", ";
        // The core's JSON escapes U+2028 and U+2029, so its texts are also
        // valid script expressions.
        script += item.empty() ? "null" : item;
    }
    script += ");";
    return script;
}

}  // namespace nimbrel::shell
