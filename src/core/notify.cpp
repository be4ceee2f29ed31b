// notify.cpp - symmetric, counted free-notification links.
#include "core/notify.h"

#include <algorithm>

TJNotify::~TJNotify() { NotifyFreed(); }

// ---- The link table of a notifier with many partners ----

TJNotify::TLink* TJNotify::TLinkMap::Find(const TJNotify* p)
{
    size_t mask = Slots.size() - 1;
    for (size_t i = Home(p);; i = (i + 1) & mask) {
        TLink& slot = Slots[i];
        if (slot.Other == p)
            return &slot;
        if (!slot.Other)
            return nullptr;
    }
}

TJNotify::TLink& TJNotify::TLinkMap::Insert(TJNotify* p)
{
    if ((Used + 1) * 2 > Slots.size())
        Grow();
    size_t mask = Slots.size() - 1;
    for (size_t i = Home(p);; i = (i + 1) & mask) {
        TLink& slot = Slots[i];
        if (slot.Other == p)
            return slot;
        if (!slot.Other) {
            slot = TLink{p, 0};
            ++Used;
            return slot;
        }
    }
}

void TJNotify::TLinkMap::Erase(TLink* slot)
{
    size_t mask = Slots.size() - 1;
    size_t hole = static_cast<size_t>(slot - Slots.data());
    Slots[hole] = TLink{nullptr, 0};
    --Used;
    // Moves back every later entry of the run that may sit in the hole: one whose home is not cyclically
    // between the hole and its own slot.
    for (size_t i = (hole + 1) & mask; Slots[i].Other; i = (i + 1) & mask) {
        size_t home = Home(Slots[i].Other);
        bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays)
            continue;
        Slots[hole] = Slots[i];
        Slots[i] = TLink{nullptr, 0};
        hole = i;
    }
}

void TJNotify::TLinkMap::Grow()
{
    std::vector<TLink> old = std::move(Slots);
    Slots.assign(old.empty() ? kFewLinks * 4 : old.size() * 2, TLink{nullptr, 0});
    size_t mask = Slots.size() - 1;
    for (const TLink& l : old) {
        if (!l.Other)
            continue;
        size_t i = Home(l.Other);
        while (Slots[i].Other)
            i = (i + 1) & mask;
        Slots[i] = l;
    }
}

// ---- TJNotify ----

bool TJNotify::IsLinkedTo(const TJNotify* other) const
{
    if (m_Many)
        return m_Many->Find(other) != nullptr;
    return std::any_of(m_Few.begin(), m_Few.end(), [other](const TLink& l) { return l.Other == other; });
}

void TJNotify::AddLink(TJNotify* other)
{
    if (m_Many) {
        ++m_Many->Insert(other).Count;
        return;
    }
    for (TLink& l : m_Few) {
        if (l.Other == other) {
            ++l.Count;
            return;
        }
    }
    if (m_Few.size() < kFewLinks) {
        m_Few.push_back(TLink{other, 1});
        return;
    }
    m_Many = std::make_unique<TLinkMap>();
    for (const TLink& l : m_Few)
        m_Many->Insert(l.Other).Count = l.Count;
    m_Many->Insert(other).Count = 1;
    std::vector<TLink>().swap(m_Few);
}

void TJNotify::DropLink(TJNotify* other, bool all)
{
    if (m_Many) {
        TLink* link = m_Many->Find(other);
        if (link && (all || --link->Count <= 0))
            m_Many->Erase(link);
        return;
    }
    for (size_t i = 0; i < m_Few.size(); ++i) {
        if (m_Few[i].Other == other) {
            if (all || --m_Few[i].Count <= 0) {
                m_Few[i] = m_Few.back();
                m_Few.pop_back();
            }
            return;
        }
    }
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
    // One partner at a time; a partner may unlink others while it handles the news. The link table is walked
    // down from its last slot: removals only move entries to earlier slots, except for a run that wraps round
    // the end, and when the walk reaches the bottom with links left it starts again from the top.
    size_t cursor = m_Many ? m_Many->Slots.size() : 0;
    for (;;) {
        TJNotify* other;
        if (m_Many) {
            if (m_Many->Used == 0)
                break;
            std::vector<TLink>& slots = m_Many->Slots;
            if (cursor > slots.size())
                cursor = slots.size();
            while (cursor > 0 && !slots[cursor - 1].Other)
                --cursor;
            if (cursor == 0) {
                cursor = slots.size();
                continue;
            }
            TLink* slot = &slots[cursor - 1];
            other = slot->Other;
            m_Many->Erase(slot);
        } else {
            if (m_Few.empty())
                break;
            other = m_Few.back().Other;
            m_Few.pop_back();
        }
        other->DropLink(this, true);
        other->HandleFreed(this);
    }
    m_Many.reset();
    std::vector<TLink>().swap(m_Few);
}
