// notify.cpp - symmetric, counted free-notification links.
#include "core/notify.h"

#include <new>
#include <unordered_map>
#include <utility>

namespace {

// Link counts past what a slot word holds, by (holder, partner).
struct TPairHash {
    size_t operator()(const std::pair<const void*, const void*>& p) const
    {
        return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
};
using TBigCounts = std::unordered_map<std::pair<const void*, const void*>, int32_t, TPairHash>;

TBigCounts& BigCounts()
{
    thread_local TBigCounts counts;
    return counts;
}

} // namespace

TJNotify::~TJNotify()
{
    NotifyFreed();
    TSlotBlock::Free(m_Block);
}

// ---- The table of further partners ----

TJNotify::TSlotBlock* TJNotify::TSlotBlock::Make(uint32_t count)
{
    auto* block = static_cast<TSlotBlock*>(::operator new(sizeof(TSlotBlock) + sizeof(TLink) * count));
    block->Count = count;
    block->Used = 0;
    TLink* slots = block->Slots();
    for (uint32_t i = 0; i < count; ++i)
        new (slots + i) TLink{0};
    return block;
}

void TJNotify::TSlotBlock::Free(TSlotBlock* block) { ::operator delete(block); }

int32_t TJNotify::SlotCount(const TLink& slot) const
{
    auto small = static_cast<int32_t>(slot.Word & kCountMask);
    return small ? small : BigCounts().at({this, slot.Other()});
}

void TJNotify::RaiseCount(TLink& slot)
{
    auto small = static_cast<int32_t>(slot.Word & kCountMask);
    if (small == 0) {
        ++BigCounts().at({this, slot.Other()});
    } else if (small < kSmallCount) {
        ++slot.Word;
    } else {
        BigCounts()[{this, slot.Other()}] = kSmallCount + 1;
        slot.Word &= ~kCountMask;
    }
}

bool TJNotify::LowerCount(TLink& slot)
{
    auto small = static_cast<int32_t>(slot.Word & kCountMask);
    if (small > 1) {
        --slot.Word;
        return false;
    }
    if (small == 1)
        return true;
    auto it = BigCounts().find({this, slot.Other()});
    if (--it->second == kSmallCount) {
        BigCounts().erase(it);
        slot.Word |= static_cast<uintptr_t>(kSmallCount);
    }
    return false;
}

void TJNotify::ForgetBigCount(const TLink& slot)
{
    if ((slot.Word & kCountMask) == 0)
        BigCounts().erase({this, slot.Other()});
}

TJNotify::TLink* TJNotify::FindSlot(const TJNotify* p) const
{
    if (!m_Block || m_Block->Used == 0)
        return nullptr;
    TLink* slots = m_Block->Slots();
    size_t mask = m_Block->Count - 1;
    for (size_t i = Home(p, m_Block->Count);; i = (i + 1) & mask) {
        TLink& slot = slots[i];
        if (slot.Other() == p)
            return &slot;
        if (!slot.Word)
            return nullptr;
    }
}

void TJNotify::InsertSlot(TJNotify* p)
{
    if (!m_Block || (m_Block->Used + 1) * 4 > m_Block->Count * 3)
        Grow();
    TLink* slots = m_Block->Slots();
    size_t mask = m_Block->Count - 1;
    size_t i = Home(p, m_Block->Count);
    while (slots[i].Word)
        i = (i + 1) & mask;
    slots[i].Word = reinterpret_cast<uintptr_t>(p) | 1;
    ++m_Block->Used;
}

void TJNotify::EraseSlot(TLink* slot)
{
    ForgetBigCount(*slot);
    TLink* slots = m_Block->Slots();
    uint32_t count = m_Block->Count;
    size_t mask = count - 1;
    size_t hole = static_cast<size_t>(slot - slots);
    slots[hole].Word = 0;
    --m_Block->Used;
    // Moves back every later entry of the run that may sit in the hole: one whose home is not cyclically
    // between the hole and its own slot.
    for (size_t i = (hole + 1) & mask; slots[i].Word; i = (i + 1) & mask) {
        size_t home = Home(slots[i].Other(), count);
        bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays)
            continue;
        slots[hole] = slots[i];
        slots[i].Word = 0;
        hole = i;
    }
}

void TJNotify::Grow()
{
    TSlotBlock* old = m_Block;
    uint32_t count = old ? old->Count * 2 : kFirstSlots;
    TSlotBlock* block = TSlotBlock::Make(count);
    TLink* slots = block->Slots();
    size_t mask = count - 1;
    if (old) {
        TLink* old_slots = old->Slots();
        for (uint32_t k = 0; k < old->Count; ++k) {
            const TLink& l = old_slots[k];
            if (!l.Word)
                continue;
            size_t i = Home(l.Other(), count);
            while (slots[i].Word)
                i = (i + 1) & mask;
            slots[i] = l;
        }
        block->Used = old->Used;
    }
    m_Block = block;
    TSlotBlock::Free(old);
}

// ---- TJNotify ----

bool TJNotify::IsLinkedTo(const TJNotify* other) const
{
    return other && (m_OneOther == other || FindSlot(other) != nullptr);
}

void TJNotify::AddLink(TJNotify* other)
{
    if (m_OneOther == other) {
        ++m_OneCount;
        return;
    }
    if (TLink* slot = FindSlot(other)) {
        RaiseCount(*slot);
        return;
    }
    if (!m_OneOther) {
        m_OneOther = other;
        m_OneCount = 1;
        return;
    }
    InsertSlot(other);
}

void TJNotify::DropLink(TJNotify* other, bool all)
{
    if (m_OneOther == other) {
        if (all || --m_OneCount <= 0) {
            m_OneOther = nullptr;
            m_OneCount = 0;
            TakeLastIntoOne();
        }
        return;
    }
    TLink* link = FindSlot(other);
    if (link && (all || LowerCount(*link))) {
        EraseSlot(link);
        TakeLastIntoOne();
    }
}

void TJNotify::TakeLastIntoOne()
{
    // A notifier down to one partner keeps it inline and gives the table back (an object that was a temporary
    // for a moment and is now held in one place, say).
    if (!m_Block || m_Block->Used > 1 || (m_Block->Used == 1 && m_OneOther))
        return;
    if (m_Block->Used == 1) {
        TLink* slots = m_Block->Slots();
        for (uint32_t i = 0; i < m_Block->Count; ++i) {
            if (slots[i].Word) {
                m_OneOther = slots[i].Other();
                m_OneCount = SlotCount(slots[i]);
                ForgetBigCount(slots[i]);
                break;
            }
        }
    }
    TSlotBlock::Free(m_Block);
    m_Block = nullptr;
}

void TJNotify::LinkFreeNotification(TJNotify* other)
{
    if (!other || other == this)
        return;
    AddLink(other);
    other->AddLink(this);
}

void TJNotify::UnlinkFreeNotification(TJNotify* other)
{
    if (!other || other == this)
        return;
    DropLink(other, false);
    other->DropLink(this, false);
}

void TJNotify::HandleFreed(TJNotify*) {}

void TJNotify::NotifyFreed()
{
    // One partner at a time; a partner may unlink others while it handles the news. The table is walked down
    // from its last slot: removals only move entries to earlier slots, except for a run that wraps round the end,
    // and when the walk reaches the bottom with links left it starts again from the top.
    size_t cursor = m_Block ? m_Block->Count : 0;
    for (;;) {
        TJNotify* other;
        if (m_OneOther) {
            other = m_OneOther;
            m_OneOther = nullptr;
            m_OneCount = 0;
        } else {
            if (!m_Block || m_Block->Used == 0)
                break;
            TLink* slots = m_Block->Slots();
            if (cursor > m_Block->Count)
                cursor = m_Block->Count;
            while (cursor > 0 && !slots[cursor - 1].Word)
                --cursor;
            if (cursor == 0) {
                cursor = m_Block->Count;
                continue;
            }
            TLink* slot = &slots[cursor - 1];
            other = slot->Other();
            EraseSlot(slot);
        }
        other->DropLink(this, true);
        other->HandleFreed(this);
    }
}
