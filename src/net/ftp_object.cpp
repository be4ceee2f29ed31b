// ftp_object.cpp - the script classes "FTP" and "FileProperty".
#include "net/ftp_object.h"

#include "builtins/date_object.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/events.h"
#include "core/value_list.h"
#include "host/strings_object.h"

namespace {

// Fixed texts.
constexpr const char* kAbortError = "FTP.abort error";
// Each method reports failures with its own text, passed both to RaiseSocketScriptError for a
// missing argument and to Guard around the client call.
constexpr const char* kChangeDirError = "FTP.changeDir error";
constexpr const char* kCommandError = "FTP.command error";
constexpr const char* kConnectError = "FTP.connect error";
constexpr const char* kDeleteError = "FTP.delete error";
constexpr const char* kDisconnectError = "FTP.disconnect error";
constexpr const char* kDownloadError = "FTP.download error";
constexpr const char* kDownloadRestoreError = "FTP.downloadRestore error";
constexpr const char* kFindFilesError = "FTP.findFiles error";
constexpr const char* kListError = "FTP.list error";
constexpr const char* kLoginError = "FTP.login error";
constexpr const char* kMakeDirError = "FTP.makeDir error";
constexpr const char* kNListError = "FTP.nlist error";
constexpr const char* kPrintWorkDirError = "FTP.printWorkDir error";
constexpr const char* kReinitializeError = "FTP.reinitialize error";
constexpr const char* kRemoveDirError = "FTP.removeDir error";
constexpr const char* kRenameError = "FTP.rename error";
constexpr const char* kTypeError = "FTP.type error";
constexpr const char* kUploadError = "FTP.upload error";
constexpr const char* kUploadAppendError = "FTP.uploadAppend error";
constexpr const char* kUploadRestoreError = "FTP.uploadRestore error";
constexpr const char* kUploadUniqueError = "FTP.uploadUnique error";
// These are registered as event names in RegisterMembers, after the socket events.
constexpr const char* kFtpEvents[] = {"onFailure", "onSuccess"};
// This is the mask findFiles uses when no second argument is given.
constexpr const char* kDefaultMask = "*.*";

using F = TJFtpObject;
using P = TJFtpFilePropertyObject;

// "quit" is bound to M_disconnect, so it behaves exactly like "disconnect".
constexpr TJMethodEntry<TJFtpObject> kFtpMethods[] = {
    {"abort", &F::M_abort},
    {"changeDir", &F::M_changeDir},
    {"command", &F::M_command},
    {"connect", &F::M_connect},
    {"delete", &F::M_delete},
    {"disconnect", &F::M_disconnect},
    {"download", &F::M_download},
    {"downloadRestore", &F::M_downloadRestore},
    {"findFiles", &F::M_findFiles},
    {"list", &F::M_list},
    {"login", &F::M_login},
    {"makeDir", &F::M_makeDir},
    {"nlist", &F::M_nlist},
    {"printWorkDir", &F::M_printWorkDir},
    {"quit", &F::M_disconnect},
    {"reinitialize", &F::M_reinitialize},
    {"removeDir", &F::M_removeDir},
    {"rename", &F::M_rename},
    {"type", &F::M_type},
    {"upload", &F::M_upload},
    {"uploadAppend", &F::M_uploadAppend},
    {"uploadRestore", &F::M_uploadRestore},
    {"uploadUnique", &F::M_uploadUnique},
};

// "currentDir" has no setter, and "length" always reads 0, from GetLength.
constexpr TJPropertyEntry kFtpProperties[] = {
    StringProperty<&F::GetCurrentDir>("currentDir"),
    StringProperty<&F::GetHost, &F::SetHost>("host"),
    IntProperty<&F::GetLength>("length"),
    IntProperty<&F::GetMaxFindDepth, &F::SetMaxFindDepth>("maxFindDepth"),
    BoolProperty<&F::GetPassiveMode, &F::SetPassiveMode>("passiveMode"),
    StringProperty<&F::GetPassword, &F::SetPassword>("password"),
    IntProperty<&F::GetPort, &F::SetPort>("port"),
    StringProperty<&F::GetProxy, &F::SetProxy>("proxy"),
    StringProperty<&F::GetUserId, &F::SetUserId>("userid"),
};

// "length" and "size" read the same getter. "lastModified" builds a new Date on each read instead
// of storing one.
constexpr TJPropertyEntry kFilePropertyProperties[] = {
    IntProperty<&P::GetAttribute>("attribute"),
    StringProperty<&P::GetFileType>("fileType"),
    ValueProperty<&P::GetLastModified>("lastModified", TJPropType::Class),
    FloatProperty<&P::GetSize>("length"),
    StringProperty<&P::GetName>("name"),
    FloatProperty<&P::GetSize>("size"),
};

} // namespace

// ---- FileProperty ----

TJFtpFilePropertyObject::TJFtpFilePropertyObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("FileProperty");
}

const TJPropertyTable* TJFtpFilePropertyObject::PublishedProperties() const
{
    static const TJPropertyTable table(kFilePropertyProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJFtpFilePropertyObject::GetFileType() const
{
    // These are the usual Unix listing type letters; any other file type gives an empty string.
    switch (m_Record.FileType) {
    case ftDirectory: return "d";
    case ftFile: return "-";
    case ftLink: return "l";
    default: return "";
    }
}

bool TJFtpFilePropertyObject::GetLastModified(TJValue& value)
{
    // A new Date is made from the record's modification time on every read and handed to the
    // engine as a temporary before it is returned.
    TJDateObject* date = TJDateObject::NewFromLocal(Engine(), m_Record.Modified);
    Engine()->KeepAsTemporary(date);
    value.SetObject(date);
    return true;
}

std::string TJFtpFilePropertyObject::ToString(const TJValue*) { return m_Record.Line; }

// ---- FTP ----

TJFtpObject::TJFtpObject(TJBaseEngine* engine) : TJBaseSocketObject(engine), m_Ftp(std::make_unique<TgFTP>(65536))
{
    SetScriptClassName("FTP");
    AttachClient(m_Ftp.get());
    // When a client command ends normally, "onSuccess" is fired with the command kind's name as
    // its only argument.
    m_Ftp->OnCommandDone = [this](TFTPCmdType kind) {
        TJValueList args;
        args.AddString(FtpCommandName(kind));
        Fire("onSuccess", &args);
    };
    m_Ftp->OnFtpError = [this](bool& ignore, TFTPCmdType kind) {
        TJBaseEngine* owner = Engine();
        // The callback returns early when there is no running engine or no onFailure handler,
        // which leaves ignore as the client set it.
        if (!owner || !owner->IsRunning() || !HasEventHandler("onFailure"))
            return;
        // The flag is wrapped in an object so the handler can change it and the change can be read
        // back after Fire. If the wrap fails, a plain Boolean is passed and ignore stays as it
        // was.
        TJObject* answer = owner->WrapPrimitive(TJValue::Bool(ignore));
        TJValueList args;
        if (answer)
            args.AddObject(answer);
        else
            args.AddBool(ignore);
        args.AddString(FtpCommandName(kind));
        Fire("onFailure", &args);
        if (answer)
            ignore = answer->ToBool();
    };
}

// The callbacks capture this, so they are detached and cleared before the client is destroyed;
// that way the client cannot call back into an object that is being torn down.
TJFtpObject::~TJFtpObject()
{
    DetachClient();
    m_Ftp->OnCommandDone = nullptr;
    m_Ftp->OnFtpError = nullptr;
    m_Ftp.reset();
}

void TJFtpObject::RegisterMembers()
{
    TJBaseSocketObject::RegisterMembers();
    RegisterSocketEvents();
    for (const char* name : kFtpEvents)
        RegisterEventName(name);
}

const TJMethodTable* TJFtpObject::MethodTable() const
{
    static const TJMethodTable table(kFtpMethods, TJBaseSocketObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJFtpObject::PublishedProperties() const
{
    static const TJPropertyTable table(kFtpProperties, TJBaseSocketObject::PublishedProperties());
    return &table;
}

// Called as FTP(host, port). The port is cut to 16 bits, so 70000 becomes 70000 - 65536 = 4464.
void TJFtpObject::Construct(TJValueList* args)
{
    if (HasArg(args, 0))
        m_Ftp->Host = ArgString(args, 0);
    if (HasArg(args, 1))
        m_Ftp->Port = static_cast<uint16_t>(ArgInt(args, 1));
}

void TJFtpObject::M_connect(TJValueList*, TJValue& result)
{
    Guard(kConnectError, [&] { m_Ftp->Connect(); });
    result.SetObject(this);
}

void TJFtpObject::M_login(TJValueList* args, TJValue& result)
{
    // Only the credentials actually given are replaced. Login is the same Connect call as connect,
    // using the stored UserId and Password.
    if (HasArg(args, 0))
        m_Ftp->UserId = ArgString(args, 0);
    if (HasArg(args, 1))
        m_Ftp->Password = ArgString(args, 1);
    Guard(kLoginError, [&] { m_Ftp->Connect(); });
    result.SetObject(this);
}

void TJFtpObject::M_disconnect(TJValueList*, TJValue& result)
{
    Guard(kDisconnectError, [&] { m_Ftp->Disconnect(); });
    result.SetObject(this);
}

void TJFtpObject::M_abort(TJValueList*, TJValue& result)
{
    Guard(kAbortError, [&] { m_Ftp->Abort(); });
    result.SetObject(this);
}

void TJFtpObject::M_changeDir(TJValueList* args, TJValue& result)
{
    // A missing argument is reported with the same text that Guard uses for a client failure.
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kChangeDirError);
    Guard(kChangeDirError, [&] { m_Ftp->ChangeDir(ArgString(args, 0)); });
    result.SetObject(this);
}

void TJFtpObject::M_makeDir(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kMakeDirError);
    Guard(kMakeDirError, [&] { m_Ftp->MakeDir(ArgString(args, 0)); });
    result.SetObject(this);
}

void TJFtpObject::M_removeDir(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kRemoveDirError);
    Guard(kRemoveDirError, [&] { m_Ftp->RemoveDir(ArgString(args, 0)); });
    result.SetObject(this);
}

void TJFtpObject::M_delete(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kDeleteError);
    Guard(kDeleteError, [&] { m_Ftp->Delete(ArgString(args, 0)); });
    result.SetObject(this);
}

void TJFtpObject::M_rename(TJValueList* args, TJValue& result)
{
    // Only the second argument is checked, and its presence is what requires both arguments.
    if (!HasArg(args, 1))
        RaiseSocketScriptError(kRenameError);
    Guard(kRenameError, [&] { m_Ftp->Rename(ArgString(args, 0), ArgString(args, 1)); });
    result.SetObject(this);
}

void TJFtpObject::M_download(TJValueList* args, TJValue& result)
{
    // Both arguments are required; they are passed to the client in the same order the script
    // gives them.
    if (!HasArg(args, 1))
        RaiseSocketScriptError(kDownloadError);
    Guard(kDownloadError, [&] { m_Ftp->Download(ArgString(args, 0), ArgString(args, 1)); });
    result.SetObject(this);
}

void TJFtpObject::M_downloadRestore(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 1))
        RaiseSocketScriptError(kDownloadRestoreError);
    Guard(kDownloadRestoreError, [&] { m_Ftp->DownloadRestore(ArgString(args, 0), ArgString(args, 1)); });
    result.SetObject(this);
}

void TJFtpObject::M_upload(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 1))
        RaiseSocketScriptError(kUploadError);
    Guard(kUploadError, [&] { m_Ftp->Upload(ArgString(args, 0), ArgString(args, 1)); });
    result.SetObject(this);
}

void TJFtpObject::M_uploadAppend(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 1))
        RaiseSocketScriptError(kUploadAppendError);
    Guard(kUploadAppendError, [&] { m_Ftp->UploadAppend(ArgString(args, 0), ArgString(args, 1)); });
    result.SetObject(this);
}

void TJFtpObject::M_uploadRestore(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 1))
        RaiseSocketScriptError(kUploadRestoreError);
    // The start position defaults to 0. The test fails for negative values, for NaN (whose
    // comparisons are all false) and for 9e18 or more, which keeps the int64_t cast within range;
    // for example, -1 is rejected.
    double position = HasArg(args, 2) ? ArgNumber(args, 2) : 0;
    if (!(position >= 0 && position < 9.0e18))
        RaiseSocketScriptError(kUploadRestoreError);
    Guard(kUploadRestoreError, [&] {
        m_Ftp->UploadRestore(ArgString(args, 0), ArgString(args, 1), static_cast<int64_t>(position));
    });
    result.SetObject(this);
}

void TJFtpObject::M_uploadUnique(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kUploadUniqueError);
    Guard(kUploadUniqueError, [&] { m_Ftp->UploadUnique(ArgString(args, 0)); });
    result.SetObject(this);
}

// Each record in the client's DirectoryList is copied into a new FileProperty. Both list and nlist
// build their result from this after the client call.
TJObject* TJFtpObject::ListArray()
{
    TJValueList items;
    for (int32_t i = 0; i < m_Ftp->DirectoryList.Count(); ++i) {
        auto* entry = NewObject<TJFtpFilePropertyObject>(Engine(), true);
        entry->Record() = m_Ftp->DirectoryList.Item(i);
        items.AddObject(entry);
    }
    return Engine()->NewArray(&items);
}

void TJFtpObject::M_list(TJValueList*, TJValue& result)
{
    Guard(kListError, [&] { m_Ftp->List(); });
    result.SetObject(ListArray());
}

void TJFtpObject::M_nlist(TJValueList*, TJValue& result)
{
    Guard(kNListError, [&] { m_Ftp->NameList(); });
    result.SetObject(ListArray());
}

void TJFtpObject::M_printWorkDir(TJValueList*, TJValue& result)
{
    Guard(kPrintWorkDirError, [&] { m_Ftp->PrintWorkDir(); });
    // The result is the client's CurrentDir, as it stands after PrintWorkDir returns.
    result.SetString(m_Ftp->CurrentDir);
}

void TJFtpObject::M_findFiles(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kFindFilesError);
    // The arguments are the start folder, the mask (default "*.*") and a Boolean third argument
    // that is false when missing. The found paths are collected here.
    std::vector<std::string> found;
    Guard(kFindFilesError, [&] {
        m_Ftp->FindFiles(ArgString(args, 0), ArgString(args, 1, kDefaultMask), ArgBool(args, 2, false), found);
    });
    // The paths are returned as a Strings object with one line per path found, in the order the
    // client produced them.
    auto* list = NewObject<TJStringsObject>(Engine(), true);
    Engine()->KeepAsTemporary(list);
    for (const std::string& path : found)
        list->OwnLines().Add(path);
    result.SetObject(list);
}

void TJFtpObject::M_type(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kTypeError);
    std::string type = ArgString(args, 0);
    // "A" or "a" gives code 0, "B" or "b" gives code 2, and any other text gives 1; for example,
    // "I" gives 1.
    uint8_t code = type == "A" || type == "a" ? 0 : type == "B" || type == "b" ? 2 : 1;
    Guard(kTypeError, [&] { m_Ftp->SetType(code); });
    result.SetObject(this);
}

void TJFtpObject::M_reinitialize(TJValueList*, TJValue& result)
{
    Guard(kReinitializeError, [&] { m_Ftp->Reinitialize(); });
    result.SetObject(this);
}

void TJFtpObject::M_command(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseSocketScriptError(kCommandError);
    Guard(kCommandError, [&] {
        // Only EProtocolError is caught, so an error reply is still read into LastResponse. Any
        // other failure reaches Guard and is reported as "FTP.command error".
        m_Ftp->SendCommand(ArgString(args, 0));
        try {
            m_Ftp->ReadReply();
        } catch (const EProtocolError&) {
            // An error reply is the command's answer, given as text like any other.
        }
    });
    // The result is always the reply text, whether the reply reported success or an error.
    result.SetString(m_Ftp->LastResponse);
}
