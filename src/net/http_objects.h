// http_objects.h - the script classes "HTTP" and "HTTPS", and the Request and Response objects they carry.
//
// An HTTP object owns one client (TgHTTP, or the TgHTTPS that "HTTPS" hands to the protected constructor), one
// Request object and one Response object, each made with the HTTP object and counted by it.
//
// Before every get, getFile, head, post and request the client's request header is reset to "Accept: */*" and
// "Connection: close" and every string member of the Request object is copied into it. After every get, getFile,
// head, post and response the Response object is cleared and filled from the response: version, code and text of
// the status line, its cookie, and one member per header (lower-case name, string value). It is filled after a
// failed transfer too, so that a script that caught "HTTP.get error" can still read the status of a 404.
//
// Both classes own a TgHTTPS: "https" addresses (given, or reached by a redirect) go through TLS also from an
// "HTTP" object, never in clear text; every other address is plain HTTP, as before.
//
// Limits, besides those of socket_objects.h (0 or less turns one off): `maxLineLength` (readln, 1 MiB),
// `maxHeaderSize` (a response header, 65535 bytes) and `maxBodySize` (the body get and post return, and read,
// 64 MiB; getFile and capture stream to the file and have none).
//
// Events, besides the socket events of socket_objects.h: "onRequest" before connecting, "onResponse" after the
// response header, "onSuccess" and "onFailure" at the end of a get, getFile, head or post.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/client/http_client.h"
#include "net/socket_objects.h"

class TJCookieObject;

// The request header names and values as ordinary members.
class TJRequestObject : public TJObject
{
public:
    explicit TJRequestObject(TJBaseEngine* engine);
    // Every string member, as (name, value), into the table.
    void CopyTo(TRequestHeader& header);
    // name ": " value for each string member, joined by CR LF.
    std::string ToString(const TJValue* arg) override;
};

class TJResponseObject : public TJObject
{
public:
    explicit TJResponseObject(TJBaseEngine* engine);
    ~TJResponseObject() override;

    // Clears the members and fills them from the client's last response.
    void Fill(const TgHTTP& client);
    void Clear();

    int32_t GetCode() const { return m_Code; }
    std::string GetText() const { return m_Text; }
    std::string GetVersion() const { return m_Version; }
    TJObject* GetCookie() const;

    const TJPropertyTable* PublishedProperties() const override;
    // "HTTP/" version " " code " " text CR LF, then name ": " value CR LF for each string member; trailing blanks
    // and line breaks removed.
    std::string ToString(const TJValue* arg) override;

private:
    int32_t m_Code = 999;
    std::string m_Text;
    std::string m_Version;
    TJCookieObject* m_Cookie = nullptr; // counted
};

class TJHTTPObject : public TJBaseSocketObject
{
public:
    explicit TJHTTPObject(TJBaseEngine* engine);
    ~TJHTTPObject() override;

    TgHTTP& Http() { return *m_Http; }

    // ---- Properties ----
    TJObject* GetRequestHeader() const { return m_Request; }
    TJObject* GetResponseHeader() const { return m_Response; }
    std::string GetVersion() const { return m_Http->Version; }
    void SetVersion(const std::string& version) { m_Http->Version = version; }
    double GetContentLength() const { return static_cast<double>(m_Http->ContentLength); }
    bool GetAutoRedirect() const { return m_Http->AutoRedirect; }
    void SetAutoRedirect(bool on) { m_Http->AutoRedirect = on; }
    std::string GetProxy() const { return m_Http->Proxy; }
    void SetProxy(const std::string& proxy) { m_Http->Proxy = proxy; }
    double GetMaxHeaderSize() const { return static_cast<double>(m_Http->MaxHeaderSize); }
    void SetMaxHeaderSize(double bytes) { m_Http->MaxHeaderSize = SizeLimit(bytes); }

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void RegisterMembers() override;

    // ---- Script methods ----
    void M_get(TJValueList* args, TJValue& result);
    void M_getFile(TJValueList* args, TJValue& result);
    void M_post(TJValueList* args, TJValue& result);
    void M_head(TJValueList* args, TJValue& result);
    void M_request(TJValueList* args, TJValue& result);
    void M_response(TJValueList* args, TJValue& result);
    void M_capture(TJValueList* args, TJValue& result);
    void M_read(TJValueList* args, TJValue& result);
    void M_readln(TJValueList* args, TJValue& result);
    void M_write(TJValueList* args, TJValue& result);
    void M_writeln(TJValueList* args, TJValue& result);
    void M_connect(TJValueList* args, TJValue& result);
    void M_disconnect(TJValueList* args, TJValue& result);

protected:
    // For the classes that bring a client of their own (TgHTTPS).
    TJHTTPObject(TJBaseEngine* engine, std::unique_ptr<TgHTTP> client);

private:
    void PrepareRequestHeader();
    void FillResponse();
    std::unique_ptr<TgHTTP> m_Http;
    TJRequestObject* m_Request = nullptr;   // counted
    TJResponseObject* m_Response = nullptr; // counted
};

class TJHTTPSObject : public TJHTTPObject
{
public:
    explicit TJHTTPSObject(TJBaseEngine* engine);
};
