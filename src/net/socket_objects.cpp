// socket_objects.cpp - the common socket properties and events, and the script class "TCPSocket".
#include "net/socket_objects.h"

#include <limits>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/events.h"
#include "core/value_list.h"

namespace {

// Fixed texts.
constexpr const char* kSocketErrorKind = "ESocketError";
// One text per TCPSocket method; kCreateError is also raised by Construct when it is given a bad
// handle.
constexpr const char* kAbortError = "TCPSocket.abort error";
constexpr const char* kAcceptError = "TCPSocket.accept error";
constexpr const char* kBindError = "TCPSocket.bind error";
constexpr const char* kCaptureError = "TCPSocket.capture error";
constexpr const char* kConnectError = "TCPSocket.connect error";
constexpr const char* kCreateError = "TCPSocket.create error";
constexpr const char* kDisconnectError = "TCPSocket.disconnect error";
constexpr const char* kReadError = "TCPSocket.read error";
constexpr const char* kReadlnError = "TCPSocket.readln error";
constexpr const char* kSendFileError = "TCPSocket.sendFile error";
constexpr const char* kWriteError = "TCPSocket.write error";
constexpr const char* kWritelnError = "TCPSocket.writeln error";
// onRead and onWrite are not registered here, yet FireProgress still prefers a handler under those
// names over onPacketRecvd and onPacketSend.
constexpr const char* kSocketEvents[] = {"onStatus", "onConnect", "onDisconnect", "onError", "onPacketRecvd",
                                         "onPacketSend"};

using B = TJBaseSocketObject;
using T = TJTCPSocketObject;

// Every socket class's property table ends with these, since each chains to the base table.
constexpr TJPropertyEntry kBaseProperties[] = {
    IntProperty<&B::GetTimeout, &B::SetTimeout>("timeout"),
    IntProperty<&B::GetTransferTimeout, &B::SetTransferTimeout>("transferTimeout"),
    BoolProperty<&B::GetDebug, &B::SetDebug>("debug"),
    IntProperty<&B::GetBytesRead>("bytesRead"),
    IntProperty<&B::GetBytesWrote>("bytesWrote"),
    IntProperty<&B::GetBytesTotal>("bytesTotal"),
};

constexpr TJMethodEntry<TJTCPSocketObject> kTcpMethods[] = {
    {"connect", &T::M_connect},     {"open", &T::M_connect},          {"disconnect", &T::M_disconnect},
    {"close", &T::M_disconnect},    {"abort", &T::M_abort},           {"read", &T::M_read},
    {"readln", &T::M_readln},       {"write", &T::M_write},           {"writeln", &T::M_writeln},
    {"capture", &T::M_capture},     {"sendFile", &T::M_sendFile},     {"bind", &T::M_bind},
    {"accept", &T::M_accept},       {"isConnected", &T::M_isConnected},
};

// The two size limits are floats so a script can give values past 32 bits; SizeLimit turns them
// into whole byte counts.
constexpr TJPropertyEntry kTcpProperties[] = {
    StringProperty<&T::GetHost, &T::SetHost>("host"),
    IntProperty<&T::GetPort, &T::SetPort>("port"),
    FloatProperty<&B::GetMaxLineLength, &B::SetMaxLineLength>("maxLineLength"),
    FloatProperty<&B::GetMaxReceiveSize, &B::SetMaxReceiveSize>("maxReadSize"),
};

// The client counts in 64 bits but scripts see 32; a count past 2147483647 raises ERangeError
// instead of wrapping round to a negative number.
int32_t CheckedCounter(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        throw ERangeError();
    return static_cast<int32_t>(value);
}

} // namespace

// ---- The common base ----

TJBaseSocketObject::TJBaseSocketObject(TJBaseEngine* engine) : TJObject(engine) {}

// DetachClient does nothing once m_Client is null, so derived destructors that have already
// detached make this call harmless.
TJBaseSocketObject::~TJBaseSocketObject() { DetachClient(); }

const TJPropertyTable* TJBaseSocketObject::PublishedProperties() const
{
    static const TJPropertyTable table(kBaseProperties, TJObject::PublishedProperties());
    return &table;
}

// With no client attached, every counter reads 0.
int32_t TJBaseSocketObject::GetBytesRead() const { return m_Client ? CheckedCounter(m_Client->BytesRead) : 0; }
int32_t TJBaseSocketObject::GetBytesWrote() const { return m_Client ? CheckedCounter(m_Client->BytesWritten) : 0; }
int32_t TJBaseSocketObject::GetBytesTotal() const { return m_Client ? CheckedCounter(m_Client->BytesTotal) : 0; }

// The negated test also catches NaN: 0.5, -3 and NaN give 0 (no limit), 1.9 gives 1, and anything
// from 9e15 up is held at 9e15, well inside int64.
int64_t TJBaseSocketObject::SizeLimit(double bytes)
{
    if (!(bytes >= 1))
        return 0;
    return bytes >= 9e15 ? int64_t(9e15) : static_cast<int64_t>(bytes);
}

void TJBaseSocketObject::SetMaxLineLength(double bytes)
{
    // With no client attached the new limit is dropped, not stored for later.
    if (m_Client)
        m_Client->MaxLineLength = SizeLimit(bytes);
}

void TJBaseSocketObject::SetMaxReceiveSize(double bytes)
{
    if (m_Client)
        m_Client->MaxReceiveSize = SizeLimit(bytes);
}

void TJBaseSocketObject::RaiseSocketScriptError(const std::string& message)
{
    RaiseScriptError(kSocketErrorKind, message);
}

void TJBaseSocketObject::RegisterSocketEvents()
{
    for (const char* name : kSocketEvents)
        RegisterEventName(name);
}

void TJBaseSocketObject::Fire(std::string_view name, TJValueList* args) { FireEvent(*this, "", name, args); }

bool TJBaseSocketObject::FireProgress(std::string_view name, std::string_view declared_name, int64_t count)
{
    // Progress events fire only while the engine runs a script; otherwise false is returned and
    // the transfer is never stopped.
    TJBaseEngine* engine = Engine();
    if (!engine || !engine->IsRunning())
        return false;
    // A handler under the newer name wins: with only onPacketRecvd set, that one fires; with
    // neither name handled, nothing fires and false is returned.
    std::string_view chosen = HasEventHandler(name) ? name : HasEventHandler(declared_name) ? declared_name : "";
    if (chosen.empty())
        return false;
    // The handler gets (count, stop); stop is a wrapped boolean it may set to true to end the
    // transfer, and if wrapping fails a plain false is passed that cannot stop anything.
    TJObject* stop = engine->WrapPrimitive(TJValue::Bool(false));
    TJValueList args;
    args.AddDouble(static_cast<double>(count));
    if (stop)
        args.AddObject(stop);
    else
        args.AddBool(false);
    FireEvent(*this, "", chosen, &args);
    // Read after the handler has returned, so a true set inside the handler reaches the client's
    // stop flag.
    return stop && stop->ToBool();
}

void TJBaseSocketObject::WriteDebugLine(const std::string& line)
{
    // The line goes where println writes: the Global object's output of the running script.
    TJBaseEngine* engine = Engine();
    if (!engine || !engine->IsRunning())
        return;
    TJValue println;
    // println is looked up by name on every call, so if a script replaces it with another
    // function, that function gets the debug lines; anything that is not a function means no
    // output.
    if (!engine->GetVariable("println", println) || !println.Func())
        return;
    TJValueList args;
    args.AddString(line);
    TJValue ignored;
    // What println returns is thrown away.
    engine->CallValue(println, &args, ignored, nullptr);
}

void TJBaseSocketObject::AttachClient(TgSocket* client)
{
    // AttachClient does not clear a previous client's callbacks; AdoptHandle calls DetachClient
    // first for that reason.
    m_Client = client;
    if (!client)
        return;
    client->OnStatus = [this](TgSocket&, const std::string& line) {
        // With debug on, each status line goes to println before onStatus fires.
        if (m_Debug)
            WriteDebugLine(line);
        TJValueList args;
        args.AddString(line);
        Fire("onStatus", &args);
    };
    client->OnConnect = [this](TgSocket&) { Fire("onConnect"); };
    client->OnDisconnect = [this](TgSocket&) { Fire("onDisconnect"); };
    client->OnSocketError = [this](TgSocket&, uint16_t code, const std::string& name) {
        TJValueList args;
        args.AddInteger(code);
        args.AddString(name);
        Fire("onError", &args);
    };
    // The client's stop flag is true only when a handler set the stop argument it was given.
    client->OnRead = [this](TgSocket&, int64_t count, bool& stop) {
        stop = FireProgress("onRead", "onPacketRecvd", count);
    };
    client->OnWrite = [this](TgSocket&, int64_t count, bool& stop) {
        stop = FireProgress("onWrite", "onPacketSend", count);
    };
}

void TJBaseSocketObject::DetachClient()
{
    if (!m_Client)
        return;
    // Each callback AttachClient set is cleared before the pointer; the client itself is not freed
    // here, as its owner does that.
    m_Client->OnStatus = nullptr;
    m_Client->OnConnect = nullptr;
    m_Client->OnDisconnect = nullptr;
    m_Client->OnSocketError = nullptr;
    m_Client->OnRead = nullptr;
    m_Client->OnWrite = nullptr;
    m_Client = nullptr;
}

// ---- TCPSocket ----

TJTCPSocketObject::TJTCPSocketObject(TJBaseEngine* engine)
    : TJBaseSocketObject(engine), m_Socket(std::make_unique<TgSocket>(65536))
{
    SetScriptClassName("TCPSocket");
    AttachClient(m_Socket.get());
}

TJTCPSocketObject::~TJTCPSocketObject()
{
    // Callbacks are cleared before the socket they capture this through is destroyed.
    DetachClient();
    m_Socket.reset();
}

void TJTCPSocketObject::RegisterMembers()
{
    TJBaseSocketObject::RegisterMembers();
    RegisterSocketEvents();
}

void TJTCPSocketObject::AdoptHandle(int handle)
{
    // The old socket is detached before reset, so nothing it does while being destroyed fires
    // events on this object.
    DetachClient();
    m_Socket.reset(TgSocket::CreateFromHandle(handle, 65536));
    AttachClient(m_Socket.get());
}

void TJTCPSocketObject::Construct(TJValueList* args)
{
    // With no argument the object keeps the unconnected socket made by the constructor.
    if (!HasArg(args, 0))
        return;
    // A missing or non-numeric handle falls to -1 and fails the check below, as does a handle
    // whose peer address cannot be read.
    int32_t handle = ArgInt(args, 0, -1);
    TSocketAddress peer;
    uint32_t error = 0;
    if (handle < 0 || !PeerAddress(handle, peer, error))
        RaiseSocketScriptError(kCreateError);
    AdoptHandle(handle);
}

const TJMethodTable* TJTCPSocketObject::MethodTable() const
{
    static const TJMethodTable table(kTcpMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJTCPSocketObject::PublishedProperties() const
{
    static const TJPropertyTable table(kTcpProperties, TJBaseSocketObject::PublishedProperties());
    return &table;
}

void TJTCPSocketObject::M_connect(TJValueList*, TJValue& result)
{
    Guard(kConnectError, [&] { m_Socket->Connect(); });
    result.SetObject(this);
}

void TJTCPSocketObject::M_disconnect(TJValueList*, TJValue& result)
{
    Guard(kDisconnectError, [&] { m_Socket->Disconnect(); });
    result.SetObject(this);
}

void TJTCPSocketObject::M_abort(TJValueList*, TJValue&)
{
    Guard(kAbortError, [&] { m_Socket->Abort(); });
    RaiseSocketScriptError(kAbortError);
}

void TJTCPSocketObject::M_read(TJValueList* args, TJValue& result)
{
    // read() and read(-5) both pass -1 to ReceiveString, and read(10) passes 10.
    int64_t count = HasArg(args, 0) ? ArgInt(args, 0, -1) : -1;
    std::string text;
    Guard(kReadError, [&] { text = m_Socket->ReceiveString(count < 0 ? -1 : count); });
    result.SetString(std::move(text));
}

void TJTCPSocketObject::M_readln(TJValueList*, TJValue& result)
{
    std::string line;
    Guard(kReadlnError, [&] { m_Socket->ReadLine(line); });
    result.SetString(std::move(line));
}

void TJTCPSocketObject::M_write(TJValueList* args, TJValue& result)
{
    // The result is set first, so write() without text still returns this object.
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    std::string text = ArgString(args, 0);
    Guard(kWriteError, [&] { m_Socket->SendText(text); });
}

void TJTCPSocketObject::M_writeln(TJValueList* args, TJValue& result)
{
    // writeln() with no argument still calls SendLine, with an empty text.
    std::string text = HasArg(args, 0) ? ArgString(args, 0) : std::string();
    Guard(kWritelnError, [&] { m_Socket->SendLine(text); });
    result.SetObject(this);
}

void TJTCPSocketObject::M_capture(TJValueList* args, TJValue& result)
{
    // As in write, a call with no file name returns this object and does nothing.
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    std::string file = ArgString(args, 0);
    Guard(kCaptureError, [&] { m_Socket->ReceiveToFile(file); });
}

void TJTCPSocketObject::M_sendFile(TJValueList* args, TJValue& result)
{
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    std::string file = ArgString(args, 0);
    Guard(kSendFileError, [&] { m_Socket->SendFile(file); });
}

void TJTCPSocketObject::M_bind(TJValueList*, TJValue& result)
{
    Guard(kBindError, [&] { m_Socket->Listen(); });
    result.SetObject(this);
}

void TJTCPSocketObject::M_accept(TJValueList*, TJValue& result)
{
    int handle = -1;
    Guard(kAcceptError, [&] { handle = m_Socket->Accept(); });
    // A handle below 0 after Guard, such as the -1 it starts from, raises kAcceptError.
    if (handle < 0)
        RaiseSocketScriptError(kAcceptError);
    auto* accepted = NewObject<TJTCPSocketObject>(Engine(), true);
    // The accepted connection gets its own TCPSocket object built around the new handle; this
    // socket keeps its listening state.
    accepted->AdoptHandle(handle);
    Engine()->KeepAsTemporary(accepted);
    result.SetObject(accepted);
}

// Reports the socket's own IsConnected without going through Guard.
void TJTCPSocketObject::M_isConnected(TJValueList*, TJValue& result) { result.SetBool(m_Socket->IsConnected()); }
