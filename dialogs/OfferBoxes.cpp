/*
 * Supplies four offers on top of MessageBoxGetfree: coins, stamina, a magnet use and a talent
 * reset. Each Create opens its box on the popup layer, and MakeReward returns the grant as a
 * callable that the base runs once the advert was watched. These callables capture node references
 * and copied callbacks but never the box, and they look up managers and constants when they run,
 * because the box may be gone by then.
 */
#include "dialogs/OfferBoxes.h"

#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "data/TalentManager.h"
#include "frame/CustomExtension.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "frame/CustomButton.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

namespace {
// Null when there is no config, so callers check the result before reading a value.
const ConstantTemplate* Constants() {
  const MainTemplate* config = GameManager::config();
  return config ? config->constant : nullptr;
}
// "+" and the amount, built by appending (GCC 12 at -O2 warns wrongly on
// a literal plus a temporary string).
std::string Plus(const std::string& amount) {
  std::string s = "+";
  s += amount;
  return s;
}
// A node of the box where a grant's effect starts, held so that a grant made
// after the box has gone finds it gone.
engine::Ref<engine::Transform> Node(engine::GameObject* box, const char* name) {
  engine::GameObject* node = VoskUtils::FindGameObjectByNameInAllChildren(box, name);
  return engine::Ref<engine::Transform>(node ? node->transform() : nullptr);
}
// Coins fly from the node to the coin box, when both are there.
void FlyCoinsFrom(const engine::Ref<engine::Transform>& from) {
  if (engine::Transform* t = from.get()) GameManager::FlyCoinFrom(t);
}
}  // namespace

// --- coins ----------------------------------------------------------------------

void TokenMessageBox::Create() { MessageBoxGetfree::Create<TokenMessageBox>(kTemplatePath, PopupLayer(), nullptr); }

void TokenMessageBox::Awake() {
  MessageBoxGetfree::Awake();
  if (auto* value = VoskUtils::FindComponent<engine::Text>(gameObject(), "rewardValue"))
    value->SetText(Plus(CustomExtension::KM(GameManager::coinGetfree())));
}

std::function<void()> TokenMessageBox::MakeReward() {
  // The amount is read again at the grant; the label filled in Awake is for display only.
  return [icon = Node(gameObject(), "icon")] {
    GameManager::AddCoin(GameManager::coinGetfree(), "coin_getfree");
    FlyCoinsFrom(icon);
  };
}

// --- stamina --------------------------------------------------------------------

void StaminaMessageBox::Create(engine::Transform* target, std::function<void(PlayerData*)> changePlayerCallback) {
  // No choice callback is passed: this box reports a change of hero through onChangePlayer
  // instead.
  auto* box = MessageBoxGetfree::Create<StaminaMessageBox>(kTemplatePath, PopupLayer(), nullptr);
  if (!box) return;
  box->onChangePlayer = std::move(changePlayerCallback);
  box->SetTarget(target);
}

void StaminaMessageBox::Awake() {
  MessageBoxGetfree::Awake();
  if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), "changeHero"))
    b->onClick.Add(this, [this] { OnClickChangeHero(); });
  const ConstantTemplate* c = Constants();
  if (auto* value = VoskUtils::FindComponent<engine::Text>(gameObject(), "rewardValue"))
    value->SetText(Plus(std::to_string(c ? c->staminaRecover : 0)));
  if (auto* icon = VoskUtils::FindComponent<engine::Image>(gameObject(), "icon"))
    CustomExtension::Display(icon, 0.6f, true, 0.f);
  // Without constants the cost is 0, so the stamina test below turns away no player whose stamina
  // is 0 or more.
  const int cost = c ? c->levelStaminaCost : 0;
  mCanUsePlayer = nullptr;
  if (PlayerManager* players = PlayerManager::instance()) {
    // Picks the first unlocked player in list order with enough stamina for a level. With a cost
    // of 5 and unlocked players at 3, 5 and 9, the one at 5 is taken, as an equal amount is
    // enough. The search runs once, when the box awakes.
    for (auto& p : players->players) {
      if (!p || p->locked()) continue;
      if (p->stamina() < cost) continue;
      mCanUsePlayer = p.get();
      break;
    }
  }
  // Hidden when nobody qualifies, so the change button is offered only with a player to hand over.
  if (engine::GameObject* node = VoskUtils::FindGameObjectByNameInAllChildren(gameObject(), "changeHeroNode"))
    node->SetActive(mCanUsePlayer != nullptr);
}

std::function<void()> StaminaMessageBox::MakeReward() {
  // The target as it stands at the press.
  return [icon = Node(gameObject(), "icon"), target = mTarget] {
    const ConstantTemplate* c = Constants();
    PlayerManager* players = PlayerManager::instance();
    // The stamina goes to the player selected when the advert ends, not at the press. If the
    // constants, the manager or a selection is missing, nothing is granted and no sound plays.
    if (!c || !players || !players->selected()) return;
    SampleSound2D::PlayEffect("2002");
    players->selected()->RecoverStamina(c->staminaRecover, "ad");
    engine::Transform* from = icon.get();
    engine::Transform* to = target.get();
    // Only the effect depends on the two nodes; the stamina has been added by now either way.
    if (from && to) GameManager::FlyStamina2From(from, to);
  };
}

void StaminaMessageBox::OnClickChangeHero() {
  GameManager::TrackClickButton("pop_stamina_change");
  // Hands over the player found in Awake; the list is not searched again at the press.
  if (onChangePlayer) onChangePlayer(mCanUsePlayer);
  Close();
}

// --- magnet ---------------------------------------------------------------------

void MagnetMessageBox::Create(std::function<void()> usedCallback) {
  if (auto* box = MessageBoxGetfree::Create<MagnetMessageBox>(kTemplatePath, PopupLayer(), nullptr))
    box->onUsed = std::move(usedCallback);
}

void MagnetMessageBox::Awake() {
  MessageBoxGetfree::Awake();
  // Paired with the Release in OnDestroy, so the hold ends whichever way the box is destroyed.
  mTimeStop.Hold();
  engine::GameObject* getfree = VoskUtils::FindGameObjectByNameInAllChildren(gameObject(), "getfree");
  engine::GameObject* tryonce = VoskUtils::FindGameObjectByNameInAllChildren(gameObject(), "tryonce");
  // Decides which of the two buttons shows: at a count of 0 the free try, from 1 on the advert.
  const bool used = GameManager::magnetTimes() >= 1;
  if (getfree) getfree->SetActive(used);
  if (tryonce) tryonce->SetActive(!used);
  if (!used && tryonce) {
    if (auto* b = tryonce->GetComponent<CustomButton>()) b->onClick.Add(this, [this] { OnClickTry(); });
  }
}

void MagnetMessageBox::OnDestroy() {
  MessageBoxGetfree::OnDestroy();
  mTimeStop.Release();
}

// The free try bypasses the advert and MakeReward, and reports nothing through onChoose. Use
// raises the count, so the next box offers the advert button instead.
void MagnetMessageBox::OnClickTry() {
  GameManager::TrackClickButton("pop_magnet_tryfree");
  Close();
  Use(onUsed);
}

// Shared by the free try and the advert's reward. It needs no box, which lets the reward run after
// the box is gone. The count goes up before the callback, so the callback already sees the new
// value.
void MagnetMessageBox::Use(const std::function<void()>& used) {
  GameManager::SetMagnetTimes(GameManager::magnetTimes() + 1);
  if (used) used();
}

std::function<void()> MagnetMessageBox::MakeReward() {
  // The used callback as it stands at the press.
  return [used = onUsed] { Use(used); };
}

// --- talent reset ---------------------------------------------------------------

void TalentResetMessageBox::Create() {
  MessageBoxGetfree::Create<TalentResetMessageBox>(kTemplatePath, PopupLayer(), nullptr);
}

std::function<void()> TalentResetMessageBox::MakeReward() {
  return [image = Node(gameObject(), "Image")] {
    TalentManager* talents = TalentManager::instance();
    if (!talents) return;
    // By the manager's price rule, costs of 10, 20 and 30 with five upgrades bought refund 10 + 20
    // + 30 + 30 + 30 = 120.
    const int refund = talents->totalUpgradeCost();  // read before the reset clears it
    talents->Reset();
    GameManager::AddCoin(refund, "talent_reset");
    FlyCoinsFrom(image);
  };
}
