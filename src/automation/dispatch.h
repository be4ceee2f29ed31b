// dispatch.h - late-bound automation objects: name lookup and invoke, type information, enumerators and
// connection points.
//
// IAutoDispatch is the one interface scripts drive: a member name becomes a member number (a dispid) through
// GetIDsOfNames, and Invoke calls that member as a method, reads it as a property or writes it, with the arguments
// in a TDispParams. As on the platform, the arguments stand in reverse order (the last script argument is element
// 0) and a property write passes its value with the single named argument kDispIdPropertyPut. A server may explain
// a failure in the exception record; callers that do not care pass none.
//
// Collections answer the member kDispIdNewEnum with an IEnumVariant; servers that raise events offer connection
// points, on which a client advises an IAutoDispatch sink whose Invoke then receives each event by its dispid. The
// names of those dispids come from the event interface's type information (TTypeInfo).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/unknown.h"
#include "automation/variant.h"

// Invoke flags.
inline constexpr uint16_t kDispatchMethod = 1;
inline constexpr uint16_t kDispatchPropertyGet = 2;
inline constexpr uint16_t kDispatchPropertyPut = 4;

// Member numbers with a fixed meaning.
inline constexpr int32_t kDispIdValue = 0;
inline constexpr int32_t kDispIdUnknown = -1;
inline constexpr int32_t kDispIdPropertyPut = -3;
inline constexpr int32_t kDispIdNewEnum = -4;

struct TDispParams {
    std::vector<TVariant> Args;   // last argument first
    std::vector<int32_t> Named;   // the dispids of the first Named.size() elements of Args
};

// What a server tells about a failed call.
struct TExcepInfo {
    std::string Source;
    std::string Description;
};

enum class TMemberKind : uint8_t { Method, Property, Event };

struct TMemberDesc {
    int32_t DispId;
    std::string Name;
    TMemberKind Kind;
};

// The description of one interface, with the other interfaces of its library (its event interfaces) beside it.
class TTypeInfo
{
public:
    TTypeInfo(std::string iid, std::vector<TMemberDesc> members) : m_Iid(std::move(iid)), m_Members(std::move(members))
    {
    }
    const std::string& Iid() const { return m_Iid; }
    const std::vector<TMemberDesc>& Members() const { return m_Members; }
    // The name of a member number; false when the interface has none.
    bool GetDocumentation(int32_t dispid, std::string& name) const;
    // The names of the properties, in the order the interface lists them.
    std::vector<std::string> PropertyNames() const;
    // Another interface of the same library (this one included) by its id; null when there is none.
    std::shared_ptr<const TTypeInfo> GetTypeInfoOfGuid(std::string_view iid) const;
    void AddLibraryInterface(std::shared_ptr<const TTypeInfo> info) { m_Library.push_back(std::move(info)); }

private:
    std::string m_Iid;
    std::vector<TMemberDesc> m_Members;
    std::vector<std::shared_ptr<const TTypeInfo>> m_Library;
};

class IAutoDispatch : public IAutoUnknown
{
public:
    IAutoDispatch* AsDispatch() override { return this; }
    // The member number of a name (servers compare names without regard to case); a failure code when unknown.
    virtual THResult GetIDsOfNames(std::string_view name, int32_t& dispid) = 0;
    // Calls the member. result may be null when the caller wants none; excep may be null.
    virtual THResult Invoke(int32_t dispid, uint16_t flags, TDispParams& params, TVariant* result,
                            TExcepInfo* excep) = 0;
    // The object's own type information; kNotImpl when it has none.
    virtual THResult GetTypeInfo(std::shared_ptr<const TTypeInfo>& info)
    {
        info.reset();
        return HR::kNotImpl;
    }
};

class IEnumVariant : public IAutoUnknown
{
public:
    IEnumVariant* AsEnumVariant() override { return this; }
    // Fetches up to count items; kOk when all were fetched, kFalse when fewer were.
    virtual THResult Next(uint32_t count, std::vector<TVariant>& items) = 0;
    virtual THResult Reset() = 0;
};

class IConnectionPoint : public IAutoUnknown
{
public:
    virtual THResult GetConnectionInterface(std::string& iid) = 0;
    virtual THResult Advise(IAutoDispatch* sink, uint32_t& cookie) = 0;
    virtual THResult Unadvise(uint32_t cookie) = 0;
};

// Reached through AsConnectionPointContainer; lives as long as the object that gives it.
class IConnectionPointContainer
{
public:
    virtual THResult EnumConnectionPoints(std::vector<TJRef<IConnectionPoint>>& points) = 0;

protected:
    ~IConnectionPointContainer() = default;
};
