// download_manager.cpp - the download-manager adapter over aria2.
#include "automation/servers/download_manager.h"

#include <cstring>
#include <strings.h>

#include "automation/registry.h"

namespace {

// Dispatch ids start at 1 and follow in order; FindMethod and GetIDsOfNames map between them and
// kMethods.
enum TMethod : int32_t {
    kDownload = 1,
    kAddUrl,
    kAddUrlAndReferer,
    kImportLinks,
    kAddIRI,
    kCreateQueueItem,
    kExpandUrls,
};

// MinArgs and MaxArgs bound the positional arguments that Invoke accepts; the optional last one is
// the ignored flag, e.g. AddUrlAndReferer takes 2 or 3.
struct TMethodInfo {
    const char* Name;
    TMethod Id;
    size_t MinArgs;
    size_t MaxArgs;
};

// "download" and "Download" are one member: names are matched without regard to case.
constexpr TMethodInfo kMethods[] = {
    {"download", kDownload, 1, 2},
    {"AddUrl", kAddUrl, 1, 2},
    {"AddUrlAndReferer", kAddUrlAndReferer, 2, 3},
    {"ImportLinks", kImportLinks, 1, 2},
    {"AddIRI", kAddIRI, 1, 1},
    {"CreateQueueItem", kCreateQueueItem, 1, 2},
    {"ExpandUrls", kExpandUrls, 1, 1},
};

// The aria2 option under which a download's comment is stored.
constexpr const char* kCommentOption = "metalink-language";

const TMethodInfo* FindMethod(int32_t id)
{
    // An unknown id gives nullptr, which Invoke turns into kMemberNotFound.
    for (const TMethodInfo& method : kMethods)
        if (method.Id == id)
            return &method;
    return nullptr;
}

std::string Trim(const std::string& text)
{
    size_t from = text.find_first_not_of(" \t\r\n");
    size_t to = text.find_last_not_of(" \t\r\n");
    // All-blank text gives an empty string; otherwise `to` is found whenever `from` is.
    return from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
}

// The text of argument i in script order (the parameters stand last first).
bool ArgText(const TDispParams& params, size_t i, std::string& text)
{
    // Arguments are stored last first, so with three arguments i = 0 reads Args[2]; callers check
    // i against the count first.
    return params.Args[params.Args.size() - 1 - i].ToText(text);
}

THResult Fail(TExcepInfo* excep, const std::string& description)
{
    // excep may be null, in which case only the returned code reports the failure.
    if (excep) {
        excep->Source = "aria2";
        excep->Description = description;
    }
    return HR::kException;
}

// An item text of "Key=value" lines (Url, Referer, Comment; keys in any case).
bool ParseItem(const std::string& item, std::string& url, std::string& referrer, std::string& comment)
{
    size_t start = 0;
    while (start < item.size()) {
        // CR LF yields an empty line between the two characters, which is skipped below because it
        // has no '='.
        size_t end = item.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = item.size();
        std::string line = item.substr(start, end - start);
        start = end + 1;
        // The line is split at the first '=', so a Url whose query holds '=' keeps it whole; a
        // repeated key overrides the earlier one.
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, equals));
        std::string value = Trim(line.substr(equals + 1));
        if (strcasecmp(key.c_str(), "Url") == 0)
            url = value;
        else if (strcasecmp(key.c_str(), "Referer") == 0)
            referrer = value;
        else if (strcasecmp(key.c_str(), "Comment") == 0)
            comment = value;
    }
    // Referer and Comment are optional; the item is usable only with a non-empty Url.
    return !url.empty();
}

} // namespace

std::vector<std::string> SplitAddressList(const std::string& list)
{
    std::vector<std::string> addresses;
    size_t start = 0;
    // <= visits a last line that has no line end; e.g. "a\r\n\r\n b " gives {"a", "b"}.
    while (start <= list.size()) {
        size_t end = list.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = Trim(list.substr(start, end - start));
        if (!line.empty())
            addresses.push_back(line);
        start = end + 1;
    }
    return addresses;
}

namespace {

// Ranges written out in one address at most; brackets beyond them stay as they are.
constexpr int kMaxRanges = 16;

// Appends the expansions of text (from position `from` on) to out; false once out would hold more than the limit.
bool ExpandOne(const std::string& text, std::vector<std::string>& out, size_t from_pos = 0, int depth = 0)
{
    // depth counts the ranges already written out in this address; at kMaxRanges no more brackets
    // are looked for, and the rest stays literal.
    size_t open = depth < kMaxRanges ? text.find('[', from_pos) : std::string::npos;
    while (open != std::string::npos) {
        size_t dash = text.find('-', open);
        size_t close = text.find(']', open);
        // A '[' without a '-' before its ']' is not a range, and the search goes on from the next
        // '['.
        if (dash != std::string::npos && close != std::string::npos && dash < close) {
            std::string from = text.substr(open + 1, dash - open - 1);
            std::string to = text.substr(dash + 1, close - dash - 1);
            // Each bound has at most 9 digits, so stol cannot overflow; a falling range such as
            // [9-1] is left literal.
            bool digits = !from.empty() && !to.empty() && from.size() <= 9 && to.size() <= 9 &&
                          from.find_first_not_of("0123456789") == std::string::npos &&
                          to.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stol(from) <= std::stol(to)) {
                long first = std::stol(from), last = std::stol(to);
                // A single range wider than the whole limit fails before any recursion.
                if (static_cast<size_t>(last - first + 1) > kMaxExpandedAddresses)
                    return false;
                std::string head = text.substr(0, open), tail = text.substr(close + 1);
                for (long n = first; n <= last; ++n) {
                    std::string number = std::to_string(n);
                    // Padding follows the width of `from`: [08-11] gives 08, 09, 10, 11, while
                    // [8-11] gives 8 to 11 unpadded.
                    if (number.size() < from.size())
                        number.insert(0, from.size() - number.size(), '0');
                    std::string next = head + number;
                    // The scan resumes after the inserted number, so its digits are never read as
                    // brackets while later ranges in the tail still are; a[1-2]b[3-4] gives a1b3,
                    // a1b4, a2b3, a2b4.
                    if (!ExpandOne(next + tail, out, next.size(), depth + 1))
                        return false;
                }
                // Only the first range is handled at this level; the recursion handles the rest.
                return true;
            }
        }
        open = text.find('[', open + 1);
    }
    // out is shared across the whole list, so the limit counts every address in the list, not the
    // expansions of one address.
    if (out.size() >= kMaxExpandedAddresses)
        return false;
    out.push_back(text);
    return true;
}

} // namespace

bool ExpandAddressList(const std::string& list, std::string& expanded)
{
    std::vector<std::string> out;
    // Fails as soon as any address would pass the limit, and expanded is then left as it was.
    for (const std::string& address : SplitAddressList(list))
        if (!ExpandOne(address, out))
            return false;
    expanded.clear();
    // Every address, the last one included, ends in CR LF.
    for (const std::string& address : out)
        expanded += address + "\r\n";
    return true;
}

TDownloadManagerAdapter::TDownloadManagerAdapter(TFlavour flavour, TAria2Setup setup)
    : m_Flavour(flavour), m_Setup(std::move(setup))
{
}

THResult TDownloadManagerAdapter::GetIDsOfNames(std::string_view name, int32_t& dispid)
{
    for (const TMethodInfo& method : kMethods)
        if (name.size() == std::strlen(method.Name) && strncasecmp(name.data(), method.Name, name.size()) == 0) {
            dispid = method.Id;
            return HR::kOk;
        }
    return HR::kUnknownName;
}

THResult TDownloadManagerAdapter::GetTypeInfo(std::shared_ptr<const TTypeInfo>& info)
{
    std::vector<TMemberDesc> members;
    for (const TMethodInfo& method : kMethods)
        members.push_back(TMemberDesc{method.Id, method.Name, TMemberKind::Method});
    // A new type description is built from kMethods on every call.
    info = std::make_shared<TTypeInfo>("{download-manager}", std::move(members));
    return HR::kOk;
}

bool TDownloadManagerAdapter::Connect(std::string& error)
{
    // The client is made once per adapter and then reused; a failed attempt leaves it null, so the
    // next call tries again.
    if (m_Client)
        return true;
    TAria2Endpoint endpoint;
    if (!ConnectAria2(m_Setup, endpoint, error))
        return false;
    m_Client = std::make_unique<TAria2Client>(endpoint);
    return true;
}

bool TDownloadManagerAdapter::HandOver(const std::vector<TDownload>& downloads, std::string& error)
{
    // Checked before connecting, so an empty call never starts aria2.
    if (downloads.empty()) {
        error = "no address to download";
        return false;
    }
    if (!Connect(error))
        return false;
    size_t handed = 0;
    for (const TDownload& download : downloads) {
        TJson options = TJson::Object();
        if (!download.Referrer.empty())
            options.Set("referer", TJson::String(download.Referrer));
        if (!download.Comment.empty())
            options.Set(kCommentOption, TJson::String(download.Comment));
        TJson params = TJson::Array();
        // Each address becomes one aria2.addUri call with params [[address], options], so every
        // address is its own download.
        params.Add(TJson::Array().Add(TJson::String(download.Address)));
        params.Add(std::move(options));
        TJson gid;
        if (!m_Client->Call("aria2.addUri", params, gid, error)) {
            // Addresses already handed over stay with aria2; e.g. if the third of five fails, the
            // error reads "2 of 5 addresses handed over, then ...".
            if (downloads.size() > 1)
                error = std::to_string(handed) + " of " + std::to_string(downloads.size()) +
                        " addresses handed over, then " + error;
            return false;
        }
        ++handed;
    }
    return true;
}

THResult TDownloadManagerAdapter::Invoke(int32_t dispid, uint16_t flags, TDispParams& params, TVariant* result,
                                         TExcepInfo* excep)
{
    if (result)
        *result = TVariant();
    const TMethodInfo* method = FindMethod(dispid);
    if (!method)
        return HR::kMemberNotFound;
    // Only method calls are served; a property read of a member fails.
    if (!(flags & kDispatchMethod))
        return HR::kMemberNotFound; // methods only: a property read of one fails, as the platform's does
    if (!params.Named.empty())
        return HR::kBadParamCount;
    if (params.Args.size() < method->MinArgs || params.Args.size() > method->MaxArgs)
        return HR::kBadParamCount;
    std::string first, second;
    // Every method takes argument 0 as text, and one that cannot be converted is a type mismatch.
    if (!ArgText(params, 0, first))
        return HR::kTypeMismatch;

    std::vector<TDownload> downloads;
    std::string error;
    switch (method->Id) {
    case kDownload: {
        std::string address = Trim(first);
        // A blank address adds nothing, and HandOver then reports that there is no address.
        if (!address.empty())
            downloads.push_back(TDownload{address, "", ""});
        break;
    }
    case kAddUrl: {
        std::vector<std::string> addresses = SplitAddressList(first);
        std::string referrer;
        // For Iria the first line is the referrer page, not a download: "page\nurl1\nurl2" gives
        // two downloads with the referrer "page".
        if (m_Flavour == TFlavour::Iria && !addresses.empty()) {
            referrer = addresses.front();
            addresses.erase(addresses.begin());
        }
        for (const std::string& address : addresses)
            downloads.push_back(TDownload{address, referrer, ""});
        break;
    }
    case kAddUrlAndReferer:
        if (!ArgText(params, 1, second))
            return HR::kTypeMismatch;
        // The referrer is trimmed and shared by every address in the list.
        for (const std::string& address : SplitAddressList(first))
            downloads.push_back(TDownload{address, Trim(second), ""});
        break;
    case kImportLinks:
        for (const std::string& address : SplitAddressList(first))
            downloads.push_back(TDownload{address, "", ""});
        break;
    // Both methods take one item text; an item without a Url fails through Fail before aria2 is
    // contacted.
    case kAddIRI:
    case kCreateQueueItem: {
        TDownload download;
        if (!ParseItem(first, download.Address, download.Referrer, download.Comment))
            return Fail(excep, "the item names no Url");
        downloads.push_back(download);
        break;
    }
    // ExpandUrls returns before HandOver, so it never needs aria2.
    case kExpandUrls: {
        std::string expanded;
        if (!ExpandAddressList(first, expanded))
            return Fail(excep, "the list expands to more than " + std::to_string(kMaxExpandedAddresses) +
                                   " addresses");
        if (result)
            *result = TVariant::String(expanded);
        return HR::kOk;
    }
    }
    if (!HandOver(downloads, error))
        return Fail(excep, error);
    return HR::kOk;
}

void RegisterDownloadManagers(TAutomationRegistry& registry, const TAria2Setup& setup)
{
    // Each lambda holds its own copy of setup, and every creation makes a new adapter with its own
    // connection cache.
    registry.Register("Irvine.Api", [setup](TJRef<IAutoDispatch>& object) {
        object = new TDownloadManagerAdapter(TDownloadManagerAdapter::TFlavour::Irvine, setup);
        return HR::kOk;
    });
    registry.Register("Iria.IriaApi", [setup](TJRef<IAutoDispatch>& object) {
        object = new TDownloadManagerAdapter(TDownloadManagerAdapter::TFlavour::Iria, setup);
        return HR::kOk;
    });
}
