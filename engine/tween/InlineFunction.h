/*
 * Stores one callable of any suitable type behind a fixed signature, either in a buffer inside the
 * object or on the heap. Emplace builds the callable and points ops_ at a table made for its type;
 * calls, copies, moves and destruction then go through that table, because the type is no longer
 * known. A null ops_ is the empty state.
 */
#pragma once
// A callable kept inside its owner when it is small: the tween engine makes
// and drops thousands of these a frame, and std::function would put most of
// its captures on the heap.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace engine::tween_detail {

template <class Sig, size_t Capacity = 56>
class InlineFunction;

template <class R, class... A, size_t Capacity>
class InlineFunction<R(A...), Capacity> {
 public:
  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}
  // Without this constraint, copying a non-const InlineFunction would pick this constructor and
  // wrap it inside another.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InlineFunction>>>
  InlineFunction(F&& f) {  // NOLINT: converting like std::function
    Assign(std::forward<F>(f));
  }
  InlineFunction(const InlineFunction& o) { CopyFrom(o); }
  InlineFunction(InlineFunction&& o) noexcept { MoveFrom(o); }
  InlineFunction& operator=(const InlineFunction& o) {
    if (this != &o) {
      Reset();
      CopyFrom(o);
    }
    return *this;
  }
  InlineFunction& operator=(InlineFunction&& o) noexcept {
    if (this != &o) {
      Reset();
      MoveFrom(o);
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  ~InlineFunction() { Reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  // Must not be called while empty, since ops_ is then null. A const call can still change the
  // callable's own state.
  R operator()(A... a) const { return ops_->call(const_cast<void*>(Target()), std::forward<A>(a)...); }

 private:
  struct Ops {
    R (*call)(void*, A&&...);
    void (*copy)(const void* from, InlineFunction& to);
    void (*move)(InlineFunction& from, InlineFunction& to);
    void (*destroy)(InlineFunction& self);
  };

  // The move must not throw because the noexcept move operations rely on it. With the default
  // capacity, seven 8-byte captures fit and an eighth sends the callable to the heap.
  template <class F>
  static constexpr bool kInline = sizeof(F) <= Capacity && alignof(F) <= alignof(std::max_align_t) &&
                                  std::is_nothrow_move_constructible_v<F>;

  template <class F>
  static const Ops* OpsFor() {
    // One table per callable type. It includes the copy entry, so a move-only callable does not
    // compile.
    static const Ops ops = {
        [](void* t, A&&... a) -> R { return (*static_cast<F*>(t))(std::forward<A>(a)...); },
        [](const void* from, InlineFunction& to) { to.template Emplace<F>(*static_cast<const F*>(from)); },
        [](InlineFunction& from, InlineFunction& to) {
          if constexpr (kInline<F>) {
            to.template Emplace<F>(std::move(*static_cast<F*>(from.Target())));
            // The source is marked empty below, so its own Reset will not destroy what is left
            // here.
            static_cast<F*>(from.Target())->~F();
          } else {
            to.heap_ = from.heap_;
            from.heap_ = nullptr;
          }
          to.ops_ = from.ops_;
          from.ops_ = nullptr;
        },
        [](InlineFunction& self) {
          if constexpr (kInline<F>) static_cast<F*>(self.Target())->~F();
          else delete static_cast<F*>(self.heap_);
        },
    };
    return &ops;
  }

  template <class F, class G>
  void Emplace(G&& g) {
    if constexpr (kInline<F>) new (buf_) F(std::forward<G>(g));
    else heap_ = new F(std::forward<G>(g));
    // Set last, so a constructor that throws leaves the object empty.
    ops_ = OpsFor<F>();
  }
  template <class F>
  void Assign(F&& f) {
    using D = std::decay_t<F>;
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>) {
      // A null pointer leaves the object empty, so the bool test reports false.
      if (!f) return;
    } else if constexpr (requires(const D& d) { static_cast<bool>(d); } && !std::is_class_v<D>) {
      if (!f) return;
    }
    Emplace<D>(std::forward<F>(f));
  }
  void CopyFrom(const InlineFunction& o) {
    if (o.ops_) o.ops_->copy(o.Target(), *this);
  }
  void MoveFrom(InlineFunction& o) {
    if (o.ops_) o.ops_->move(o, *this);
  }
  void Reset() {
    if (ops_) ops_->destroy(*this);
    ops_ = nullptr;
    // Target takes a non-null heap_ over the buffer, so a stale pointer would hide the next inline
    // callable.
    heap_ = nullptr;
  }
  void* Target() { return heap_ ? heap_ : static_cast<void*>(buf_); }
  const void* Target() const { return heap_ ? heap_ : static_cast<const void*>(buf_); }

  alignas(std::max_align_t) unsigned char buf_[Capacity];
  void* heap_ = nullptr;
  const Ops* ops_ = nullptr;
};

}  // namespace engine::tween_detail
