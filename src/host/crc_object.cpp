// crc_object.cpp - the script class "CRC".
#include "host/crc_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/args.h"
#include "core/errors.h"
#include "platform/codepage.h"

namespace {

// Error kind of both methods, each raising it with a message that names the method.
constexpr const char* kCRCError = "ECRCError";
constexpr const char* kCalcError = "calc error";
constexpr const char* kCalcFileError = "calcFile error";

// Files are read in blocks of this size.
constexpr size_t kFileBlock = 65535;

constexpr TJMethodEntry<TJCRCObject> kCRCMethods[] = {
    {"calc", &TJCRCObject::M_calc},
    {"calcFile", &TJCRCObject::M_calcFile},
};

// Both sums are read-only; only calc and calcFile set them.
constexpr TJPropertyEntry kCRCProperties[] = {
    IntProperty<&TJCRCObject::GetCRC16>("CRC16"),
    IntProperty<&TJCRCObject::GetCRC32>("CRC32"),
};

// Closes a descriptor however the reading ends.
class TFileDescriptor
{
public:
    // Takes the descriptor over; a negative value from a failed open is never closed.
    explicit TFileDescriptor(int fd) : m_Fd(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

// Feeds the file's bytes to sums in blocks; false when it cannot be opened or read to its end.
bool SumFile(const std::string& path, TCrcPair& sums)
{
    // Script texts are CP932; the file system's names are UTF-8.
    TFileDescriptor file(open(Cp932ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    std::vector<char> block(kFileBlock);
    for (;;) {
        ssize_t got = read(file.Get(), block.data(), block.size());
        // A read interrupted by a signal is retried; any other read error makes the whole sum
        // fail.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // A read of zero bytes is the end of the file and the only successful way out of the loop.
        if (got == 0)
            return true;
        // Only the bytes actually read are fed, so a short last block adds nothing left over from
        // an earlier block.
        sums.Update(std::string_view(block.data(), static_cast<size_t>(got)));
    }
}

} // namespace

TJCRCObject::TJCRCObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("CRC"); }

const TJMethodTable* TJCRCObject::MethodTable() const
{
    static const TJMethodTable table(kCRCMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJCRCObject::PublishedProperties() const
{
    static const TJPropertyTable table(kCRCProperties, TJObject::PublishedProperties());
    return &table;
}

void TJCRCObject::Keep(const TCrcPair& sums)
{
    m_CRC16 = sums.Crc16();
    m_CRC32 = sums.Crc32();
}

void TJCRCObject::M_calc(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseScriptError(kCRCError, kCalcError);
    // A fresh pair for each call, so sums never carry over from an earlier calculation.
    TCrcPair sums;
    sums.Update(ArgString(args, 0));
    Keep(sums);
    // Returning the object lets a script read a sum straight from the call, as calc(s).CRC32.
    result.SetObject(this);
}

void TJCRCObject::M_calcFile(TJValueList* args, TJValue& result)
{
    TCrcPair sums;
    // SumFile runs only when there is an argument; a file that fails partway leaves its partial
    // sums in the local pair, which is never kept.
    if (!HasArg(args, 0) || !SumFile(ArgString(args, 0), sums)) {
        // The initial values are put back before the error is raised, so after a failed calcFile
        // CRC32 reads -1.
        m_CRC16 = kCrc16Initial;
        m_CRC32 = kCrc32Initial;
        RaiseScriptError(kCRCError, kCalcFileError);
    }
    Keep(sums);
    result.SetObject(this);
}
