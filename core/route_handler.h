// The request handler object in the layout of Microsoft's std::function.
//
// The real host is built with Microsoft's compiler and standard library, so
// the RouteHandler it copies in RegisterRoute is that library's
// std::function<bool(IHttpSession*, http_verb, const char*, unsigned __int64)>.
// This is our own type with the same layout and protocol on x64, as read in
// microsoft/STL, stl/inc/functional (class _Func_class, class _Func_base,
// class _Func_impl_no_alloc; unchanged since the 2015 toolset):
//
// - The object is 64 bytes: a union _Storage of 8 pointers
//   (_Small_object_num_ptrs = 6 + 16 / sizeof(void*)) whose last pointer,
//   at offset 56, points to the implementation object (null: empty). The
//   first 56 bytes (_Space_size) hold that object when it fits, is no more
//   aligned than max_align_t (8 there) and moves without throwing; otherwise
//   it lives on the heap (_Is_large).
// - The implementation object begins with a pointer to a table of six
//   operations, in this order (the virtual functions of _Func_base):
//   _Copy(void* where) const -> new object, placed at `where` when small;
//   _Move(void* where) -> new object at `where` (only called when small);
//   _Do_call(Types&&...) -> the result, each argument passed by reference;
//   _Target_type() const -> const type_info&;
//   _Delete_this(bool deallocate) -> destroys itself, frees when told;
//   _Get() const -> the address of the stored callable.
//   They are member functions, so the object comes first, as Windows x64
//   passes `this`; our table holds plain functions taking it first.
// - The owner copies with _Copy into its own storage, destroys with
//   _Delete_this(impl is not in its own storage), moves a local object with
//   _Move and then destroys the source, and takes over a heap object's
//   pointer without calling anything.
//
// No operation lets an exception out: an exception must never cross into a
// host built with another compiler. A copy that fails gives null, which the
// host's std::function takes as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace tsb {

class IHttpSession;
enum http_verb : std::int32_t;

namespace msabi {

/// Alignment of max_align_t in Microsoft's x64 library (double).
inline constexpr std::size_t kMaxAlign = 8;
/// Bytes of the object before the implementation pointer.
inline constexpr std::size_t kSpaceSize = 56;

/// The six operations, in the order of the library's virtual table.
struct CallableOps {
  void* (*copy)(const void* self, void* where) noexcept;
  void* (*move)(void* self, void* where) noexcept;
  bool (*call)(void* self, IHttpSession** session, http_verb* verb, const char** url,
               std::uint64_t* length) noexcept;
  const void* (*targetType)(const void* self) noexcept;
  void (*deleteThis)(void* self, bool deallocate) noexcept;
  const void* (*get)(const void* self) noexcept;
};
static_assert(sizeof(CallableOps) == 6 * sizeof(void*));
static_assert(offsetof(CallableOps, copy) == 0 && offsetof(CallableOps, move) == 8 &&
              offsetof(CallableOps, call) == 16 && offsetof(CallableOps, targetType) == 24 &&
              offsetof(CallableOps, deleteThis) == 32 && offsetof(CallableOps, get) == 40);

/// What the target-type operation returns: an object laid out as that
/// library's type_info (table pointer, lazily filled undecorated name,
/// decorated name), as Wine's msvcrt also lays it out. Its decorated name is
/// ours alone, so a host's target<T>() finds no match and gives null. It is
/// writable because the host's name() fills the second field.
struct TypeInfoLayout {
  const void* table;
  char* undecoratedName;
  char decoratedName[32];
};
static_assert(offsetof(TypeInfoLayout, undecoratedName) == 8 &&
              offsetof(TypeInfoLayout, decoratedName) == 16);

/// The type_info-shaped object of every handler of this library.
const void* HandlerTypeInfo() noexcept;

/// The shape of an implementation object of callable `F`.
template <typename F>
struct CallableShape {
  const CallableOps* ops;
  alignas(F) unsigned char bytes[sizeof(F)];
};

/// The implementation object of callable `F`: the table pointer, then the
/// callable. Standard layout, so the table pointer is at offset 0.
template <typename F>
struct CallableImpl : CallableShape<F> {
  /// Kept on the heap, as the library decides it (_Is_large).
  static constexpr bool kLarge = sizeof(CallableShape<F>) > kSpaceSize ||
                                 alignof(CallableShape<F>) > kMaxAlign ||
                                 !std::is_nothrow_move_constructible_v<F>;

  F& callee() noexcept { return *std::launder(reinterpret_cast<F*>(this->bytes)); }
  const F& callee() const noexcept {
    return *std::launder(reinterpret_cast<const F*>(this->bytes));
  }

  /// Builds an object at `where` (small) or on the heap (large) from `value`.
  /// Null when memory or the callable's constructor fails.
  template <typename V>
  static void* Create(void* where, V&& value) noexcept {
    void* memory = kLarge ? ::operator new(sizeof(CallableImpl), std::nothrow) : where;
    if (memory == nullptr) return nullptr;
    auto* impl = ::new (memory) CallableImpl;
    impl->ops = &kOps;
    try {
      ::new (static_cast<void*>(impl->bytes)) F(std::forward<V>(value));
    } catch (...) {
      if (kLarge) ::operator delete(memory);
      return nullptr;
    }
    return impl;
  }

  static CallableImpl* Self(void* self) noexcept { return static_cast<CallableImpl*>(self); }
  static const CallableImpl* Self(const void* self) noexcept {
    return static_cast<const CallableImpl*>(self);
  }

  static void* Copy(const void* self, void* where) noexcept {
    return Create(where, Self(self)->callee());
  }
  static void* Move(void* self, void* where) noexcept {
    if constexpr (kLarge) {
      return nullptr;  // never asked: a heap object is taken over by pointer
    } else {
      return Create(where, std::move(Self(self)->callee()));
    }
  }
  static bool Call(void* self, IHttpSession** session, http_verb* verb, const char** url,
                   std::uint64_t* length) noexcept {
    try {
      return std::invoke(Self(self)->callee(), *session, *verb, *url, *length);
    } catch (...) {
      return false;
    }
  }
  static const void* TargetType(const void*) noexcept { return HandlerTypeInfo(); }
  static void DeleteThis(void* self, bool deallocate) noexcept {
    Self(self)->callee().~F();
    Self(self)->~CallableImpl();
    if (deallocate) ::operator delete(self);
  }
  static const void* Get(const void* self) noexcept { return &Self(self)->callee(); }

  static constexpr CallableOps kOps = {&Copy, &Move, &Call, &TargetType, &DeleteThis, &Get};
};

}  // namespace msabi

/// The route handler in Microsoft's std::function layout, with the same
/// copy, move, call and destroy protocol. Hosts built with that library copy
/// and call it as their own std::function; our own hosts use it as a value.
class MsRouteHandler {
 public:
  MsRouteHandler() noexcept = default;

  /// Wraps `callable`, called as bool(IHttpSession*, http_verb, const char*,
  /// std::uint64_t). A callable that cannot be stored gives an empty handler.
  template <typename F, typename D = std::decay_t<F>,
            typename = std::enable_if_t<!std::is_same_v<D, MsRouteHandler>>>
  MsRouteHandler(F&& callable) noexcept {  // NOLINT: implicit, like std::function
    impl_ = msabi::CallableImpl<D>::Create(storage_, std::forward<F>(callable));
  }

  MsRouteHandler(const MsRouteHandler& other) noexcept { ResetCopy(other); }
  MsRouteHandler(MsRouteHandler&& other) noexcept { ResetMove(other); }
  MsRouteHandler& operator=(const MsRouteHandler& other) noexcept {
    MsRouteHandler(other).Swap(*this);
    return *this;
  }
  MsRouteHandler& operator=(MsRouteHandler&& other) noexcept {
    if (this != &other) {
      Tidy();
      ResetMove(other);
    }
    return *this;
  }
  ~MsRouteHandler() { Tidy(); }

  explicit operator bool() const noexcept { return impl_ != nullptr; }

  /// Calls the handler; an empty one answers false (Microsoft's throws,
  /// which our hosts avoid by testing first).
  bool operator()(IHttpSession* session, http_verb verb, const char* url,
                  std::uint64_t length) const noexcept {
    if (impl_ == nullptr) return false;
    return Ops()->call(impl_, &session, &verb, &url, &length);
  }

  void Swap(MsRouteHandler& other) noexcept {
    if (!Local() && !other.Local()) {
      std::swap(impl_, other.impl_);
      return;
    }
    MsRouteHandler temp;
    temp.ResetMove(*this);
    ResetMove(other);
    other.ResetMove(temp);
  }

  /// True when the implementation object lives inside this object.
  bool IsLocal() const noexcept { return impl_ != nullptr && Local(); }

 private:
  const msabi::CallableOps* Ops() const noexcept {
    return *static_cast<const msabi::CallableOps* const*>(impl_);
  }
  bool Local() const noexcept { return impl_ == static_cast<const void*>(storage_); }
  void ResetCopy(const MsRouteHandler& other) noexcept {
    if (other.impl_ != nullptr) impl_ = other.Ops()->copy(other.impl_, storage_);
  }
  void ResetMove(MsRouteHandler& other) noexcept {
    if (other.impl_ == nullptr) return;
    if (other.Local()) {
      impl_ = other.Ops()->move(other.impl_, storage_);
      other.Tidy();
    } else {
      impl_ = other.impl_;
      other.impl_ = nullptr;
    }
  }
  void Tidy() noexcept {
    if (impl_ != nullptr) {
      Ops()->deleteThis(impl_, !Local());
      impl_ = nullptr;
    }
  }

  alignas(msabi::kMaxAlign) unsigned char storage_[msabi::kSpaceSize];
  void* impl_ = nullptr;

  friend struct MsRouteHandlerLayout;
};

/// The layout checks (a friend, so it may name the private members).
struct MsRouteHandlerLayout {
  static constexpr std::size_t kImplOffset = offsetof(MsRouteHandler, impl_);
};
static_assert(sizeof(MsRouteHandler) == 64, "Microsoft's std::function is 64 bytes on x64");
static_assert(alignof(MsRouteHandler) == 8);
static_assert(MsRouteHandlerLayout::kImplOffset == 56,
              "the implementation pointer is the last of the eight pointers");
static_assert(std::is_standard_layout_v<MsRouteHandler>);

}  // namespace tsb
