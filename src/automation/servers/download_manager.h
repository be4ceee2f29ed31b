// download_manager.h - the download-manager adapter: the automation objects 'Irvine.Api' and 'Iria.IriaApi',
// which hand the addresses scripts give them to aria2.
//
// Every method the launcher's scripts call becomes aria2 remote calls, one download per address:
//   download / Download (address, flag)            one address
//   AddUrl (list, flag)                              every line of the list ('Iria.IriaApi': the first line is the
//                                                    page the list came from, the referrer of the others)
//   AddUrlAndReferer (list, referrer, flag)          every line, with the referrer
//   ImportLinks (list, flag)                         every line
//   AddIRI (item) / CreateQueueItem (item, flag)     the item's Url= line, with its Referer= and Comment= lines
//   ExpandUrls (list)                                the list with each numeric range [a-b] written out, one
//                                                    address per line (no download)
// The flags belong to the original programs and are accepted and ignored. The referrer is sent as the Referer
// header of the download; the comment is kept with the download as its option "metalink-language", which aria2
// stores with every download, reports back (aria2.getOption) and ignores for plain HTTP and FTP downloads.
// A call fails (with a description of why) when aria2 cannot be found or started, refuses the secret, is gone, or
// refuses an address; a list that fails part way says how many addresses were handed over before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/servers/aria2_client.h"

class TAutomationRegistry;

class TDownloadManagerAdapter final : public TAutoObject<IAutoDispatch>
{
public:
    enum class TFlavour { Irvine, Iria };
    TDownloadManagerAdapter(TFlavour flavour, TAria2Setup setup);

    THResult GetIDsOfNames(std::string_view name, int32_t& dispid) override;
    THResult Invoke(int32_t dispid, uint16_t flags, TDispParams& params, TVariant* result,
                    TExcepInfo* excep) override;
    THResult GetTypeInfo(std::shared_ptr<const TTypeInfo>& info) override;

private:
    struct TDownload {
        std::string Address;
        std::string Referrer;
        std::string Comment;
    };
    bool Connect(std::string& error);
    bool HandOver(const std::vector<TDownload>& downloads, std::string& error);

    TFlavour m_Flavour;
    TAria2Setup m_Setup;
    std::unique_ptr<TAria2Client> m_Client;
};

// The addresses of a list: its lines (CR, LF or CR LF), trimmed, empty ones left out.
std::vector<std::string> SplitAddressList(const std::string& list);
// ExpandUrls: each address with its numeric ranges [from-to] written out (the width of `from` kept, so [01-10]
// gives 01 to 10), at most kMaxExpandedAddresses in all; false when a list would grow beyond that.
inline constexpr size_t kMaxExpandedAddresses = 10000;
bool ExpandAddressList(const std::string& list, std::string& expanded);

// Registers 'Irvine.Api' and 'Iria.IriaApi', each call of the factory making a new adapter with the setup.
void RegisterDownloadManagers(TAutomationRegistry& registry, const TAria2Setup& setup);
