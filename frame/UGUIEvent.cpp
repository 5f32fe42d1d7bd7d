/*
 * Turns raw pointer calls into events, each class with its own click rule. UGUIEvent marks a press
 * as moved once a drag begins and raises onClick on release only if it is not marked.
 * ScrollRectDrag holds a pressed state instead: the press sets it and tints the graphic, and a
 * release clicks only while it is still set. Its drag calls reach the scroll view before its own
 * listeners.
 */
#include "frame/UGUIEvent.h"

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "frame/SampleSound2D.h"

using namespace engine;

void UGUIEvent::OnPointerDown(PointerEventData& data) {
  mIsMoved = false;
  if (!onPointerDown.Empty()) onPointerDown.Raise(data);
  if (!onPointerDownWithSender.Empty()) onPointerDownWithSender.Raise(data, this);
}

void UGUIEvent::OnBeginDrag(PointerEventData& data) {
  mIsMoved = true;
  if (!onBeginDrag.Empty()) onBeginDrag.Raise(data);
}

void UGUIEvent::OnDrag(PointerEventData& data) {
  if (!onDrag.Empty()) onDrag.Raise(data);
}

void UGUIEvent::OnEndDrag(PointerEventData& data) {
  if (!onEndDrag.Empty()) onEndDrag.Raise(data);
}

void UGUIEvent::OnPointerUp(PointerEventData& data) {
  if (!onPointerUp.Empty()) onPointerUp.Raise(data);
  if (!mIsMoved && !onClick.Empty()) onClick.Raise(data);
}

// ---- ScrollRectDrag ----------------------------------------------------------

void ScrollRectDrag::Start() { FindScrollRect(); }

void ScrollRectDrag::FindScrollRect() {
  // Called from Start and from a press, whichever comes first; a search that found nothing is not
  // repeated either.
  if (mLookedUp) return;
  mLookedUp = true;
  mMainScrollRect = GetComponentInParent<ScrollRect>();
}

void ScrollRectDrag::Touch() {
  if (mPressed) return;
  if (Graphic* g = graphic.get()) {
    // A fade still running from the last change would fight the new one over the colour.
    Tween::Kill(static_cast<const Object*>(g));
    Tween::DOColor(g, Color::gray(), 0.1f).SetUpdate(true);
  }
  mPressed = true;
}

void ScrollRectDrag::Untouch() {
  if (!mPressed) return;
  if (Graphic* g = graphic.get()) {
    Tween::Kill(static_cast<const Object*>(g));
    Tween::DOColor(g, Color::white(), 0.1f).SetUpdate(true);
  }
  mPressed = false;
}

void ScrollRectDrag::OnPointerDown(PointerEventData& data) {
  FindScrollRect();
  if (ScrollRect* s = mMainScrollRect.get()) s->OnBeginDrag(data);
  if (!onPointerDown.Empty()) onPointerDown.Raise(data);
  Touch();
}

void ScrollRectDrag::OnBeginDrag(PointerEventData& data) {
  // Clears mPressed, so the release that ends this drag returns early in OnPointerUp, with no
  // click and no sound.
  Untouch();
  if (ScrollRect* s = mMainScrollRect.get()) s->OnBeginDrag(data);
  if (!onBeginDrag.Empty()) onBeginDrag.Raise(data);
}

void ScrollRectDrag::OnDrag(PointerEventData& data) {
  if (ScrollRect* s = mMainScrollRect.get()) s->OnDrag(data);
  if (!onDrag.Empty()) onDrag.Raise(data);
}

void ScrollRectDrag::OnEndDrag(PointerEventData& data) {
  if (ScrollRect* s = mMainScrollRect.get()) s->OnEndDrag(data);
  if (!onEndDrag.Empty()) onEndDrag.Raise(data);
}

void ScrollRectDrag::OnPointerUp(PointerEventData&) {
  if (!mPressed) return;
  if (!onClick.Empty()) onClick.Raise();
  SampleSound2D::PlayEffect(SoundKey);
  Untouch();
}
