#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

// A test platform whose adverts are offered but answer only when the test
// releases them, so a test can tap, tap the other choice, and then let the
// advert succeed or fail, or answer twice.
//
// Rewarded adverts are to be had while `offerRewarded` is true, interstitials
// while `offerInterstitial` is true; without them the game services refuse
// the request at once, as they would on a phone without a filled advert.
template <class Base>
class HeldAdverts : public Base {
 public:
  bool offerRewarded = true;
  bool offerInterstitial = false;

  bool IsIncentivizedAdAvailable() override { return offerRewarded; }
  void ShowIncentivizedAd(std::function<void(bool)> done) override { mRewarded.push_back(std::move(done)); }
  bool IsInterstitialAdAvailable() override { return offerInterstitial; }
  void ShowInterstitialAd(std::function<void()> done) override { mInterstitials.push_back(std::move(done)); }

  size_t heldRewarded() const { return mRewarded.size(); }
  size_t heldInterstitials() const { return mInterstitials.size(); }

  // Answers the oldest rewarded advert still held.
  void ReleaseRewarded(bool watched) {
    ASSERT_FALSE(mRewarded.empty()) << "no rewarded advert is held";
    mLastRewarded = std::move(mRewarded.front());
    mRewarded.erase(mRewarded.begin());
    mLastRewarded(watched);
  }
  // The platform answering the last released rewarded advert once more.
  void RepeatRewarded(bool watched) {
    ASSERT_TRUE(mLastRewarded) << "no rewarded advert was released";
    mLastRewarded(watched);
  }
  // Closes the oldest interstitial still held.
  void ReleaseInterstitial() {
    ASSERT_FALSE(mInterstitials.empty()) << "no interstitial is held";
    mLastInterstitial = std::move(mInterstitials.front());
    mInterstitials.erase(mInterstitials.begin());
    mLastInterstitial();
  }
  void RepeatInterstitial() {
    ASSERT_TRUE(mLastInterstitial) << "no interstitial was released";
    mLastInterstitial();
  }

 private:
  std::vector<std::function<void(bool)>> mRewarded;
  std::vector<std::function<void()>> mInterstitials;
  std::function<void(bool)> mLastRewarded;
  std::function<void()> mLastInterstitial;
};
