// notify_test.cpp - free-notification links: counts, the inline partner and the table, news of an end.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/notify.h"

namespace {

// A notifier that records whom it heard about; optionally it unlinks another partner when it hears.
class TProbe : public TJNotify
{
public:
    std::vector<TJNotify*> Heard;
    TJNotify* UnlinkOnNews = nullptr;
    void End() { NotifyFreed(); }

protected:
    void HandleFreed(TJNotify* freed) override
    {
        Heard.push_back(freed);
        if (UnlinkOnNews && UnlinkOnNews != freed && IsLinkedTo(UnlinkOnNews))
            UnlinkFreeNotification(UnlinkOnNews);
    }
};

// Random links and unlinks among a few notifiers agree with a count per pair, through the move between the inline
// partner and the table and back; an ending notifier tells each partner once and leaves no link behind.
TEST(NotifyTest, LinksAgreeWithAModelAndEndsAreHeardOnce)
{
    constexpr int kProbes = 12;
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        std::vector<std::unique_ptr<TProbe>> probes;
        for (int i = 0; i < kProbes; ++i)
            probes.push_back(std::make_unique<TProbe>());
        std::map<std::pair<int, int>, int> model; // (low, high) -> count
        for (int step = 0; step < 400; ++step) {
            int a = static_cast<int>(random() % kProbes), b = static_cast<int>(random() % kProbes);
            auto key = std::minmax(a, b);
            if (random() % 3 != 0) {
                probes[a]->LinkFreeNotification(probes[b].get());
                if (a != b)
                    ++model[key];
            } else {
                probes[a]->UnlinkFreeNotification(probes[b].get());
                if (auto it = model.find(key); it != model.end() && --it->second == 0)
                    model.erase(it);
            }
        }
        for (int a = 0; a < kProbes; ++a) {
            size_t partners = 0;
            for (int b = 0; b < kProbes; ++b) {
                bool linked = a != b && model.count(std::minmax(a, b));
                ASSERT_EQ(probes[a]->IsLinkedTo(probes[b].get()), linked) << a << " " << b;
                partners += linked;
            }
            ASSERT_EQ(probes[a]->LinkCount(), partners);
        }
        // One ends while its partners unlink each other on hearing the news.
        int ending = static_cast<int>(random() % kProbes);
        for (int b = 0; b < kProbes; ++b)
            probes[b]->UnlinkOnNews = probes[(b + 1) % kProbes].get();
        probes[ending]->End();
        EXPECT_EQ(probes[ending]->LinkCount(), 0u);
        for (int b = 0; b < kProbes; ++b) {
            if (b == ending)
                continue;
            size_t times = std::count(probes[b]->Heard.begin(), probes[b]->Heard.end(), probes[ending].get());
            EXPECT_EQ(times, model.count(std::minmax(ending, b)) ? 1u : 0u) << b;
            EXPECT_FALSE(probes[b]->IsLinkedTo(probes[ending].get()));
        }
    }
}

// Counts past what a slot keeps inline, on the inline partner and in the table, counted down one by one.
TEST(NotifyTest, HighCountsKeepTheLinkUntilTheLastUnlink)
{
    TProbe holder;
    std::vector<std::unique_ptr<TProbe>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(std::make_unique<TProbe>());
    const int counts[] = {20, 8, 7, 1};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < counts[i]; ++k)
            holder.LinkFreeNotification(held[i].get());
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < counts[i]; ++k) {
            ASSERT_TRUE(holder.IsLinkedTo(held[i].get())) << i << " " << k;
            ASSERT_TRUE(held[i]->IsLinkedTo(&holder));
            holder.UnlinkFreeNotification(held[i].get());
        }
        EXPECT_FALSE(holder.IsLinkedTo(held[i].get()));
        EXPECT_FALSE(held[i]->IsLinkedTo(&holder));
    }
    EXPECT_EQ(holder.LinkCount(), 0u);
    // A high count ended by the partner's end.
    for (int k = 0; k < 30; ++k)
        holder.LinkFreeNotification(held[1].get());
    holder.LinkFreeNotification(held[2].get());
    held[1].reset();
    EXPECT_EQ(holder.LinkCount(), 1u);
    EXPECT_TRUE(holder.IsLinkedTo(held[2].get()));
}

TEST(NotifyTest, AHolderOfManyLinksAndUnlinksThemAll)
{
    TProbe holder;
    std::vector<std::unique_ptr<TProbe>> held;
    for (int i = 0; i < 5000; ++i) {
        held.push_back(std::make_unique<TProbe>());
        holder.LinkFreeNotification(held.back().get());
        holder.LinkFreeNotification(held.back().get()); // counted twice
    }
    EXPECT_EQ(holder.LinkCount(), 5000u);
    for (int i = 0; i < 5000; i += 2)
        held[i]->UnlinkFreeNotification(&holder);
    EXPECT_EQ(holder.LinkCount(), 5000u); // one link of each pair left
    for (int i = 0; i < 5000; i += 2)
        held[i]->UnlinkFreeNotification(&holder);
    EXPECT_EQ(holder.LinkCount(), 2500u);
    held[1].reset(); // an end heard by the holder removes the whole pair
    EXPECT_EQ(holder.LinkCount(), 2499u);
    EXPECT_EQ(holder.Heard.size(), 1u);
    holder.End();
    for (size_t i = 3; i < held.size(); i += 2)
        ASSERT_EQ(held[i]->Heard, std::vector<TJNotify*>{&holder});
}

} // namespace
