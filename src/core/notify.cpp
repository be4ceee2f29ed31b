// notify.cpp - symmetric, counted free-notification links.
#include "core/notify.h"

#include <algorithm>

TJNotify::~TJNotify()
{
    NotifyFreed();
    delete[] m_Slots;
}

// ---- The table of further partners ----

TJNotify::TLink* TJNotify::FindSlot(const TJNotify* p) const
{
    if (m_Used == 0)
        return nullptr;
    size_t mask = m_SlotCount - 1;
    for (size_t i = Home(p);; i = (i + 1) & mask) {
        TLink& slot = m_Slots[i];
        if (slot.Other == p)
            return &slot;
        if (!slot.Other)
            return nullptr;
    }
}

TJNotify::TLink& TJNotify::InsertSlot(TJNotify* p)
{
    if ((m_Used + 1) * 2 > m_SlotCount)
        Grow();
    size_t mask = m_SlotCount - 1;
    for (size_t i = Home(p);; i = (i + 1) & mask) {
        TLink& slot = m_Slots[i];
        if (slot.Other == p)
            return slot;
        if (!slot.Other) {
            slot = TLink{p, 0};
            ++m_Used;
            return slot;
        }
    }
}

void TJNotify::EraseSlot(TLink* slot)
{
    size_t mask = m_SlotCount - 1;
    size_t hole = static_cast<size_t>(slot - m_Slots);
    m_Slots[hole] = TLink{nullptr, 0};
    --m_Used;
    // Moves back every later entry of the run that may sit in the hole: one whose home is not cyclically
    // between the hole and its own slot.
    for (size_t i = (hole + 1) & mask; m_Slots[i].Other; i = (i + 1) & mask) {
        size_t home = Home(m_Slots[i].Other);
        bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays)
            continue;
        m_Slots[hole] = m_Slots[i];
        m_Slots[i] = TLink{nullptr, 0};
        hole = i;
    }
}

void TJNotify::Grow()
{
    TLink* old = m_Slots;
    uint32_t old_count = m_SlotCount;
    m_SlotCount = old_count ? old_count * 2 : kFirstSlots;
    m_Slots = new TLink[m_SlotCount];
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        m_Slots[i] = TLink{nullptr, 0};
    size_t mask = m_SlotCount - 1;
    for (uint32_t k = 0; k < old_count; ++k) {
        const TLink& l = old[k];
        if (!l.Other)
            continue;
        size_t i = Home(l.Other);
        while (m_Slots[i].Other)
            i = (i + 1) & mask;
        m_Slots[i] = l;
    }
    delete[] old;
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
    if (!m_OneOther && !FindSlot(other)) {
        m_OneOther = other;
        m_OneCount = 1;
        return;
    }
    ++InsertSlot(other).Count;
}

void TJNotify::DropLink(TJNotify* other, bool all)
{
    if (m_OneOther == other) {
        if (all || --m_OneCount <= 0) {
            m_OneOther = nullptr;
            m_OneCount = 0;
        }
        return;
    }
    TLink* link = FindSlot(other);
    if (link && (all || --link->Count <= 0))
        EraseSlot(link);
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
    size_t cursor = m_SlotCount;
    for (;;) {
        TJNotify* other;
        if (m_OneOther) {
            other = m_OneOther;
            m_OneOther = nullptr;
            m_OneCount = 0;
        } else {
            if (m_Used == 0)
                break;
            if (cursor > m_SlotCount)
                cursor = m_SlotCount;
            while (cursor > 0 && !m_Slots[cursor - 1].Other)
                --cursor;
            if (cursor == 0) {
                cursor = m_SlotCount;
                continue;
            }
            TLink* slot = &m_Slots[cursor - 1];
            other = slot->Other;
            EraseSlot(slot);
        }
        other->DropLink(this, true);
        other->HandleFreed(this);
    }
}
