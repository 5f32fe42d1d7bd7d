#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/ScrollRect.h"

// Forwards the pointer and drag events of its object to subscribable
// events, and adds a click: a release with no drag since the press,
// wherever the finger is released.
class UGUIEvent : public engine::Component,
                  public engine::IPointerDownHandler,
                  public engine::IPointerUpHandler,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IEndDragHandler {
  SK_COMPONENT(UGUIEvent, engine::Component)

 public:
  engine::Event<engine::PointerEventData&> onBeginDrag;
  engine::Event<engine::PointerEventData&> onDrag;
  engine::Event<engine::PointerEventData&> onEndDrag;
  engine::Event<engine::PointerEventData&> onClick;
  engine::Event<engine::PointerEventData&> onPointerDown;
  engine::Event<engine::PointerEventData&> onPointerUp;
  engine::Event<engine::PointerEventData&, UGUIEvent*> onPointerDownWithSender;

  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

 protected:
  bool mIsMoved = false;
};

// On a cell inside a scroll view: passes the cell's drags to the enclosing
// scroll view (so the list scrolls when a drag starts on a cell), tints the
// cell gray while it is pressed, and reports a tap as a click with a sound.
class ScrollRectDrag : public engine::Component,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IBeginDragHandler,
                       public engine::IDragHandler,
                       public engine::IEndDragHandler {
  SK_COMPONENT(ScrollRectDrag, engine::Component)

 public:
  engine::Event<> onClick;
  engine::Event<engine::PointerEventData&> onPointerDown;
  engine::Event<engine::PointerEventData&> onBeginDrag;
  engine::Event<engine::PointerEventData&> onDrag;
  engine::Event<engine::PointerEventData&> onEndDrag;

  engine::Ref<engine::Graphic> graphic;  // tinted while pressed; may be empty
  std::string SoundKey = "2001";

  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  bool pressed() const { return mPressed; }
  engine::ScrollRect* scrollRect() const { return mMainScrollRect.get(); }

 protected:
  void Start() override;

 private:
  void FindScrollRect();
  void Touch();
  void Untouch();

  engine::Ref<engine::ScrollRect> mMainScrollRect;
  bool mLookedUp = false;
  bool mPressed = false;
};
