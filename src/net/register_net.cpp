// register_net.cpp - registration of the internet classes with an engine.
#include "net/register_net.h"

#include "core/base_engine.h"
#include "core/class_table.h"
#include "net/cookie_object.h"
#include "net/ftp_object.h"
#include "net/html_objects.h"
#include "net/http_objects.h"
#include "net/mail_client_objects.h"
#include "net/mail_object.h"
#include "net/socket_objects.h"
#include "net/url_object.h"

void RegisterNetClasses(TJBaseEngine& engine)
{
    // One row per class, {script name, class, binds a global instance}, in registration order.
    static const TJClassEntry kNetClasses[] = {
        {"URL", ClassOf<TJURLInfoObject>(), false},
        {"Cookie", ClassOf<TJCookieObject>(), false},
        {"HTTP", ClassOf<TJHTTPObject>(), false},
        {"HTTPS", ClassOf<TJHTTPSObject>(), false},
        {"TCPSocket", ClassOf<TJTCPSocketObject>(), false},
        {"Mail", ClassOf<TJMailObject>(), false},
        {"POP3", ClassOf<TJPOP3Object>(), false},
        {"SMTP", ClassOf<TJSMTPObject>(), false},
        {"HtmlTag", ClassOf<TJHtmlTagObject>(), false},
        {"HtmlParser", ClassOf<TJHtmlParserObject>(), false},
        {"FTP", ClassOf<TJFtpObject>(), false},
    };
    RegisterClassTable(engine, kNetClasses);
}
