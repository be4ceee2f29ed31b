// socket_objects.h - the common base of the script socket objects, and the script class "TCPSocket".
//
// TJBaseSocketObject owns nothing itself: each derived class owns its client (a TgSocket or a protocol client
// derived from it) and hands it over with AttachClient, which turns the client's callbacks into script events:
//     OnStatus -> "onStatus" (line)            OnConnect -> "onConnect"      OnDisconnect -> "onDisconnect"
//     OnSocketError -> "onError" (number, name)
//     OnRead -> "onRead" (count, stop)         OnWrite -> "onWrite" (count, stop)
// stop is a Boolean object initialised false; a handler that sets it true (`stop.bool = true`) makes the running
// transfer fail. A handler under the declared names "onPacketRecvd" / "onPacketSend" is used when there is no
// "onRead" / "onWrite". Errors inside handlers are reported as the engine reports event errors and never reach
// the client.
//
// With `debug` true every trace line the client reports is also written, followed by CR LF, to the script's
// standard output (the Global object's output, as println writes), before "onStatus" fires.
//
// Every script method runs its client call through Guard: a failure of the client becomes one script error of
// kind "ESocketError" whose message names the method ("TCPSocket.connect error"); the client's own text reaches
// scripts through "onStatus" and "onError" only. Each such call is one transfer for `transferTimeout`.
//
// Limits (properties; 0 or less turns one off): `transferTimeout` (every socket object, seconds a method call may
// take in all, 0 by default), and on TCPSocket `maxLineLength` (readln, 1 MiB) and `maxReadSize` (read, what one
// call keeps in memory, 64 MiB).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/object.h"
#include "net/client/socket_core.h"

class TJBaseSocketObject : public TJObject
{
public:
    explicit TJBaseSocketObject(TJBaseEngine* engine);
    ~TJBaseSocketObject() override;

    TgSocket* Client() const { return m_Client; }

    // ---- Properties ----
    int32_t GetTimeout() const { return m_Client ? m_Client->Timeout : 0; }
    void SetTimeout(int32_t seconds)
    {
        if (m_Client)
            m_Client->Timeout = seconds;
    }
    int32_t GetTransferTimeout() const { return m_Client ? m_Client->TransferTimeout : 0; }
    void SetTransferTimeout(int32_t seconds)
    {
        if (m_Client)
            m_Client->TransferTimeout = seconds;
    }
    // The client's line and in-memory limits, for the classes that publish them.
    double GetMaxLineLength() const { return m_Client ? static_cast<double>(m_Client->MaxLineLength) : 0; }
    void SetMaxLineLength(double bytes);
    double GetMaxReceiveSize() const { return m_Client ? static_cast<double>(m_Client->MaxReceiveSize) : 0; }
    void SetMaxReceiveSize(double bytes);
    bool GetDebug() const { return m_Debug; }
    void SetDebug(bool debug) { m_Debug = debug; }
    // The counters; beyond the 32-bit signed range reading them raises the range check error.
    int32_t GetBytesRead() const;
    int32_t GetBytesWrote() const;
    int32_t GetBytesTotal() const;

    const TJPropertyTable* PublishedProperties() const override;

protected:
    // Wires the client's callbacks to the events; the object keeps the pointer, the derived class the client.
    void AttachClient(TgSocket* client);
    // Detaches the status callback before the derived class frees its client.
    void DetachClient();
    // Runs the call; a failure of the client becomes the script error "ESocketError" with the message.
    template <class F>
    void Guard(const char* message, F&& call)
    {
        try {
            if (!m_Client) {
                call();
                return;
            }
            TTransferScope clock(*m_Client);
            call();
        } catch (const EgSocket&) {
            RaiseSocketScriptError(message);
        }
    }
    [[noreturn]] static void RaiseSocketScriptError(const std::string& message);
    // A size a script gives a limit: whole bytes, 0 (no limit) for 0, less, or what is not a number.
    static int64_t SizeLimit(double bytes);
    // Fires the event with the arguments when the script has a handler for it.
    void Fire(std::string_view name, TJValueList* args = nullptr);
    // Fires a progress event with (count, stop); true when the handler asked to stop.
    bool FireProgress(std::string_view name, std::string_view declared_name, int64_t count);
    void WriteDebugLine(const std::string& line);
    void RegisterSocketEvents();

    TgSocket* m_Client = nullptr;
    bool m_Debug = false;
};

class TJTCPSocketObject : public TJBaseSocketObject
{
public:
    explicit TJTCPSocketObject(TJBaseEngine* engine);
    ~TJTCPSocketObject() override;

    // Replaces the client by one around an accepted connection handle.
    void AdoptHandle(int handle);

    // ---- Properties ----
    std::string GetHost() const { return m_Socket->Host; }
    void SetHost(const std::string& host) { m_Socket->Host = host; }
    int32_t GetPort() const { return m_Socket->Port; }
    void SetPort(int32_t port) { m_Socket->Port = static_cast<uint16_t>(port); }

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void RegisterMembers() override;

    // ---- Script methods ----
    void M_connect(TJValueList* args, TJValue& result);
    void M_disconnect(TJValueList* args, TJValue& result);
    void M_abort(TJValueList* args, TJValue& result);
    void M_read(TJValueList* args, TJValue& result);
    void M_readln(TJValueList* args, TJValue& result);
    void M_write(TJValueList* args, TJValue& result);
    void M_writeln(TJValueList* args, TJValue& result);
    void M_capture(TJValueList* args, TJValue& result);
    void M_sendFile(TJValueList* args, TJValue& result);
    void M_bind(TJValueList* args, TJValue& result);
    void M_accept(TJValueList* args, TJValue& result);
    void M_isConnected(TJValueList* args, TJValue& result);

private:
    std::unique_ptr<TgSocket> m_Socket;
};
