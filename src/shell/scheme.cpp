#include "shell/scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "base/gobject.hpp"
#include "shell/background.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_files.hpp"
#include "shell/thumbnail.hpp"

namespace nimbrel::shell {

namespace {

// Only the program's own files, scripts and styles may load; no request ever
// leaves for the network.
constexpr const char* kContentPolicy =
    "default-src 'self' app:; script-src 'self' app:; style-src 'self' app: 'unsafe-inline'; "
    "img-src 'self' app: data:; font-src 'self' app: data:; connect-src 'self' app:; "
    "object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

void respond(WebKitURISchemeRequest* request, GBytes* body, const std::string& contentType, guint status,
             const char* reason) {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", contentType.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kContentPolicy);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void notFound(WebKitURISchemeRequest* request) {
    static constexpr char kText[] = "Not found";
    GBytes* body = g_bytes_new_static(kText, sizeof kText - 1);
    respond(request, body, "text/plain", 404, "Not Found");
    g_bytes_unref(body);
}

constexpr std::string_view kThumbnailPrefix = "/thumbnail/";

// Decodes the row's picture on a thread of its own; the request is answered
// on the window's thread, the only one WebKit allows.
void serveThumbnail(WebKitURISchemeRequest* request, const RowPath& rowPath, std::string_view id) {
    // The address names a row, never a path: only a queued file is opened.
    const auto path = id.empty() || id.find('/') != std::string_view::npos ? std::nullopt : rowPath(std::string(id));
    if (!path) return notFound(request);
    g_object_ref(request);
    const Status started = RunInBackground([request, path = *path] {
        auto png = DecodeThumbnail(path);
        GBytes* body = png ? png->release() : nullptr;
        PostToMain([request, body] {
            if (body) {
                respond(request, body, "image/png", 200, "OK");
                g_bytes_unref(body);
            } else {
                notFound(request);
            }
            g_object_unref(request);
        });
    });
    if (!started) {
        notFound(request);
        g_object_unref(request);
    }
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!IsPageUri(uri ? uri : "")) return notFound(request);
    if (const std::string_view asked = path ? path : ""; asked.starts_with(kThumbnailPrefix))
        return serveThumbnail(request, *static_cast<const RowPath*>(data), asked.substr(kThumbnailPrefix.size()));
    const auto resource = PageResourcePath(path ? path : "");
    if (!resource) return notFound(request);
    const BytesPtr body = LookupResource(*resource);
    if (!body) return notFound(request);
    respond(request, body.get(), ContentTypeFor(*resource), 200, "OK");
}

void deleteRowPath(gpointer data) { delete static_cast<RowPath*>(data); }

}  // namespace

void RegisterPageScheme(WebKitWebContext* context, RowPath rowPath) {
    webkit_web_context_register_uri_scheme(context, kScheme, serve, new RowPath(std::move(rowPath)), deleteRowPath);
    // A secure origin of its own: module scripts and the clipboard work as on
    // https, and nothing of another scheme may read it.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace nimbrel::shell
