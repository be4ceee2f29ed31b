// notify.h - TJNotify, free notification between engine objects and the holders that refer to them.
//
// Objects are not owned by the values that name them, so every structure that keeps an object pointer (member and
// variable tables, value lists, function implementations, the object factory, symbol tables) links itself to the
// object. When either side of a link is destroyed, the other hears about it through HandleFreed and drops its
// pointers; nobody is ever left holding a dangling object.
//
// Links are symmetric and counted: linking the same pair twice needs two unlinks before the link goes, so a
// holder that stores one object in several places stays linked until the last place lets it go. A destroyed
// notifier tells each linked partner once, whatever the count.
#pragma once

#include <cstddef>
#include <cstdint>

class TJNotify
{
public:
    TJNotify() = default;
    TJNotify(const TJNotify&) = delete;
    TJNotify& operator=(const TJNotify&) = delete;
    virtual ~TJNotify();

    // Adds one link between this and other (both directions).
    void LinkFreeNotification(TJNotify* other);
    // Removes one link between this and other (both directions); the pair stays linked while links remain.
    void UnlinkFreeNotification(TJNotify* other);
    bool IsLinkedTo(const TJNotify* other) const;
    size_t LinkCount() const { return (m_OneOther ? 1 : 0) + (m_Block ? m_Block->Used : 0); }

protected:
    // Called when a linked notifier is being destroyed; the link is already gone.
    virtual void HandleFreed(TJNotify* freed);
    // Tells every linked notifier that this one is going, and drops all links. Destruction does it; objects do
    // it earlier, before their parts are torn down.
    void NotifyFreed();

private:
    // A partner of the table and its link count in one word: notifiers are at least 8-aligned, so the count lives
    // in the low three bits; 0 there means a count past kSmallCount, kept in a side map of the thread (such counts
    // are rare: one holder holding one object in many places). An empty slot is 0.
    static constexpr uintptr_t kCountMask = 7;
    static constexpr int32_t kSmallCount = 7;
    struct TLink {
        uintptr_t Word;
        TJNotify* Other() const { return reinterpret_cast<TJNotify*>(Word & ~kCountMask); }
    };
    // Most notifiers have one partner (an object held in one place): it is kept inline. Every further partner goes
    // to an open-addressing table (linear probing over a power-of-two slot array, at most three quarters full, an
    // empty slot has no partner; removal shifts the following run back, so there are no tombstones), so that
    // linking and unlinking stay constant-time for a holder of many objects (a big array, the Global object every
    // call table links to).
    static constexpr uint32_t kFirstSlots = 4;
    // The table: a header and its slots in one block, made with the second partner.
    struct TSlotBlock {
        uint32_t Count; // a power of two
        uint32_t Used;
        TLink* Slots() { return reinterpret_cast<TLink*>(this + 1); }
        static TSlotBlock* Make(uint32_t count);
        static void Free(TSlotBlock* block);
    };
    static_assert(sizeof(TSlotBlock) % alignof(TLink) == 0);

    static size_t Home(const TJNotify* p, uint32_t count)
    {
        uint64_t h = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & (count - 1);
    }
    TLink* FindSlot(const TJNotify* p) const;
    void InsertSlot(TJNotify* p); // a new slot with count 1 (p is not in the table)
    void EraseSlot(TLink* slot);
    // The count of a slot; one more; one less, true when none is left; forgetting a count kept aside.
    int32_t SlotCount(const TLink& slot) const;
    void RaiseCount(TLink& slot);
    bool LowerCount(TLink& slot);
    void ForgetBigCount(const TLink& slot);
    void Grow();

    void AddLink(TJNotify* other);
    void DropLink(TJNotify* other, bool all);
    void TakeLastIntoOne();

    // The inline partner is two fields rather than a TLink, so that the record packs without padding.
    TJNotify* m_OneOther = nullptr;
    TSlotBlock* m_Block = nullptr;
    int32_t m_OneCount = 0;
};

static_assert(alignof(TJNotify) >= 8, "a link keeps its count in the low bits of the partner's address");

// A notifier that forwards HandleFreed to a member function of its owner; holders embed one.
template <class Owner>
class TJNotifier final : public TJNotify
{
public:
    using THandler = void (Owner::*)(TJNotify* freed);
    TJNotifier(Owner* owner, THandler handler) : m_Owner(owner), m_Handler(handler) {}
    ~TJNotifier() override { NotifyFreed(); }

protected:
    void HandleFreed(TJNotify* freed) override { (m_Owner->*m_Handler)(freed); }

private:
    Owner* m_Owner;
    THandler m_Handler;
};
