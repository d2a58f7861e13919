/*
 * Turns C++ functions, members and enums into type-erased descriptors through which Lua calls,
 * reads and writes them. Bind, Record and Enum declare a type with the Registry and return a small
 * builder, whose chained calls add to that description and mark the registry dirty. For a call,
 * the signature is taken apart at compile time, Pack works out argument counts and stack
 * positions, Arg reads each value, and InvokeWith runs the function and pushes its result followed
 * by the Out values. Record methods work on a C++ copy, which is written back when the method may
 * change it. Failures travel as exceptions and become Lua errors only after the call has unwound.
 */
#pragma once
// Class, record and enum registration for Lua. Each subsystem describes the
// classes its scripts use in its own binding file, so Lua stays out of the
// classes themselves:
//
//   engine::lua::Bind<engine::GameObject>("engine.GameObject")
//       .Base<engine::Object>()
//       .Method("SetActive", &engine::GameObject::SetActive)
//       .Property("name", &engine::GameObject::name, &engine::GameObject::set_name)
//       .StaticMethod("Find", &engine::GameObject::Find);
//   engine::lua::Record<engine::Vector3>("engine.Vector3")
//       .Field("x", &engine::Vector3::x).Field("y", &engine::Vector3::y).Field("z", &engine::Vector3::z);
//   engine::lua::Enum<engine::Space>("engine.Space").Value("World", engine::Space::World);
//
// See engine/lua/README.md for the rules (overloads, events, Out parameters,
// which pointers may cross).
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/Event.h"
#include "engine/lua/Convert.h"
#include "engine/lua/Refs.h"
#include "engine/lua/Registry.h"

namespace engine::lua {
namespace detail {

// ---- signatures -------------------------------------------------------------

template <typename... T>
struct SigTag {};

// Strips the class, const and noexcept from the type of a call operator. Each combination needs
// its own specialization, since noexcept is part of a function's type.
template <typename M>
struct OperatorSig;
template <typename R, typename C, typename... A>
struct OperatorSig<R (C::*)(A...)> {
  using type = R(A...);
};
template <typename R, typename C, typename... A>
struct OperatorSig<R (C::*)(A...) const> {
  using type = R(A...);
};
template <typename R, typename C, typename... A>
struct OperatorSig<R (C::*)(A...) noexcept> {
  using type = R(A...);
};
template <typename R, typename C, typename... A>
struct OperatorSig<R (C::*)(A...) const noexcept> {
  using type = R(A...);
};

// Plain function type R(A...) of a function pointer or a (non-generic) callable.
template <typename F, typename = void>
struct CallableSig;
template <typename R, typename... A>
struct CallableSig<R (*)(A...)> {
  using type = R(A...);
};
template <typename R, typename... A>
struct CallableSig<R (*)(A...) noexcept> {
  using type = R(A...);
};
// Taking the address of operator() needs exactly one of them, so a generic lambda or a functor
// with overloaded call operators finds no match and does not compile.
template <typename F>
struct CallableSig<F, std::void_t<decltype(&F::operator())>> {
  using type = typename OperatorSig<decltype(&F::operator())>::type;
};

// Besides the plain signature this keeps the class, checked against the bound type, and kConst,
// which decides whether a record is written back after the call.
template <typename M>
struct MemberFnSig;
template <typename R, typename C, typename... A>
struct MemberFnSig<R (C::*)(A...)> {
  using Class = C;
  using type = R(A...);
  static constexpr bool kConst = false;
};
template <typename R, typename C, typename... A>
struct MemberFnSig<R (C::*)(A...) const> {
  using Class = C;
  using type = R(A...);
  static constexpr bool kConst = true;
};
template <typename R, typename C, typename... A>
struct MemberFnSig<R (C::*)(A...) noexcept> {
  using Class = C;
  using type = R(A...);
  static constexpr bool kConst = false;
};
template <typename R, typename C, typename... A>
struct MemberFnSig<R (C::*)(A...) const noexcept> {
  using Class = C;
  using type = R(A...);
  static constexpr bool kConst = true;
};

// Left undefined for anything but a plain function type, so a wrong argument stops the build.
template <typename Sig>
struct SplitSig;
template <typename R, typename... A>
struct SplitSig<R(A...)> {
  using Ret = R;
  using Args = SigTag<A...>;
  static constexpr std::size_t kArity = sizeof...(A);
};

// R(Self, A...) -> Self and R(A...)
template <typename Sig>
struct SelfSig;
// Separates the object from the arguments Lua supplies: void(T&, int) gives Self = T& and Rest =
// void(int).
template <typename R, typename S, typename... A>
struct SelfSig<R(S, A...)> {
  using Self = S;
  using Rest = R(A...);
};

template <typename F>
using SigOf = typename CallableSig<F>::type;

// ---- parameters -------------------------------------------------------------

template <typename T>
struct IsOutT : std::false_type {};
// An Out parameter takes no Lua argument; its value is returned after the function's result.
template <typename T>
struct IsOutT<Out<T>> : std::true_type {};

// Optional parameters lower the number of arguments a call needs, but only when no required one
// follows them.
template <typename T>
struct IsOptionalT : std::false_type {};
template <typename T>
struct IsOptionalT<std::optional<T>> : std::true_type {};

// Class types that convert by value, never through a host object pointer.
template <typename T>
struct IsValueType : std::false_type {};
template <>
struct IsValueType<std::string> : std::true_type {};
template <>
struct IsValueType<std::string_view> : std::true_type {};
template <>
struct IsValueType<Table> : std::true_type {};
template <typename T>
struct IsValueType<std::vector<T>> : std::true_type {};
template <typename T>
struct IsValueType<std::map<std::string, T>> : std::true_type {};
template <typename T>
struct IsValueType<std::unordered_map<std::string, T>> : std::true_type {};
template <typename T>
struct IsValueType<std::optional<T>> : std::true_type {};
template <typename T>
struct IsValueType<std::function<T>> : std::true_type {};
template <typename T>
struct IsValueType<Ref<T>> : std::true_type {};
template <typename T>
struct IsValueType<std::shared_ptr<T>> : std::true_type {};
// Keeps Out<T>& out of kByObject. Otherwise both specializations of Arg would match that parameter
// and the choice would be ambiguous.
template <typename T>
struct IsValueType<Out<T>> : std::true_type {};
template <typename T>
struct IsValueType<OrderedMap<std::string, T>> : std::true_type {};
template <typename T, typename S>
struct IsValueType<std::queue<T, S>> : std::true_type {};

// Accepts an Out passed by reference or by pointer; Arg::Pass then hands over whichever form the
// function declares.
template <typename P>
constexpr bool kIsOutParam = IsOutT<Plain<P>>::value || (std::is_pointer_v<P> && IsOutT<Plain<std::remove_pointer_t<P>>>::value);

// T& of a host class: passed as the object itself.
template <typename P, typename V = Plain<P>>
constexpr bool kByObject = std::is_lvalue_reference_v<P> && std::is_class_v<V> && !IsValueType<V>::value &&
                           (std::is_base_of_v<Object, V> || !std::is_const_v<std::remove_reference_t<P>> ||
                            !std::is_copy_constructible_v<V>);

// How one C++ parameter is read from Lua, kept during the call and passed.
template <typename P, typename = void>
struct Arg {
  using V = Plain<P>;
  using Stored = V;
  // Whether the parameter takes up a slot in the Lua argument list. Pack counts and places
  // arguments by this flag.
  static constexpr bool kLua = true;
  static constexpr bool kOptional = IsOptionalT<V>::value;
  static Stored Read(lua_State* L, int idx) { return Convert<V>::Get(L, idx); }
  static bool Is(lua_State* L, int idx) { return Convert<V>::Is(L, idx); }
  // An lvalue reference parameter sees the stored value itself, which stays alive in InvokeWith's
  // tuple until the results are pushed. By-value and rvalue parameters get it moved, so each
  // stored value may be passed only once.
  static decltype(auto) Pass(Stored& s) {
    if constexpr (std::is_lvalue_reference_v<P>) return (s);
    else return std::move(s);
  }
  static std::string Name() { return Convert<V>::Name(); }
  static int PushOut(lua_State*, Stored&) { return 0; }
};

// Covers host objects taken by reference. Only the pointer is stored, so the function works on the
// live object and its changes stay visible.
template <typename P>
struct Arg<P, std::enable_if_t<kByObject<P>>> {
  using V = Plain<P>;
  using Stored = V*;
  static constexpr bool kLua = true;
  static constexpr bool kOptional = false;
  static Stored Read(lua_State* L, int idx) {
    V* p = Convert<V*>::Get(L, idx);
    // A reference cannot stand for nothing, so a null pointer from the conversion is reported as a
    // wrong argument before Pass would dereference it.
    if (!p) ThrowExpected(L, idx, Convert<V*>::Name());
    return p;
  }
  static bool Is(lua_State* L, int idx) { return IsInstance(L, idx, ClassOf<V>()); }
  static V& Pass(Stored& s) { return *s; }
  static std::string Name() { return Convert<V*>::Name(); }
  static int PushOut(lua_State*, Stored&) { return 0; }
};

// Starts from a default value that the function fills in during the call. Nothing is read from
// Lua, and PushOut adds one result to the count.
template <typename P>
struct Arg<P, std::enable_if_t<kIsOutParam<P>>> {
  using O = Plain<std::remove_pointer_t<P>>;
  using Stored = O;
  static constexpr bool kLua = false;
  static constexpr bool kOptional = true;
  static Stored Read(lua_State*, int) { return Stored{}; }
  // True for anything, as there is no Lua argument that could fail to fit.
  static bool Is(lua_State*, int) { return true; }
  static decltype(auto) Pass(Stored& s) {
    if constexpr (std::is_pointer_v<P>) return &s;
    else return (s);
  }
  static std::string Name() { return "out " + Convert<Plain<typename O::value_type>>::Name(); }
  static int PushOut(lua_State* L, Stored& s) {
    Convert<Plain<typename O::value_type>>::Push(L, s.value);
    return 1;
  }
};

// Layout of a parameter list as Lua sees it. For (int, optional<float>, Out<int>&, string), kCount
// is 3, kOuts is 1, kMin is 3 and kOffset is {0, 1, 2, 2}.
template <typename... A>
struct Pack {
  static constexpr int kCount = (0 + ... + (Arg<A>::kLua ? 1 : 0));
  static constexpr int kOuts = (0 + ... + (Arg<A>::kLua ? 0 : 1));
  // Lua arguments needed: up to the last one that is not optional.
  static constexpr int kMin = [] {
    // k numbers the Lua arguments and last remembers the latest required one. An optional before a
    // required argument therefore still has to be passed, as nil if need be: (optional, int) needs
    // 2 while (int, optional) needs 1.
    int k = 0, last = 0;
    ((Arg<A>::kLua ? (++k, (Arg<A>::kOptional ? 0 : (last = k))) : 0), ...);
    return last;
  }();
  // Lua stack offset of each parameter from the first argument.
  static constexpr std::array<int, sizeof...(A)> kOffset = [] {
    // An Out parameter gets the offset of the argument after it without using it up, so a later
    // Lua argument does not shift.
    std::array<int, sizeof...(A)> o{};
    int k = 0;
    std::size_t i = 0;
    ((o[i++] = k, k += Arg<A>::kLua ? 1 : 0), ...);
    (void)i;
    (void)k;
    return o;
  }();
};

// Adds the stack index to a failed conversion, so the error can say which argument was wrong. The
// index counts self when there is one.
template <typename P>
typename Arg<P>::Stored ReadArg(lua_State* L, int idx) {
  if constexpr (!Arg<P>::kLua) {
    return typename Arg<P>::Stored{};
  } else {
    try {
      return Arg<P>::Read(L, idx);
    } catch (const ConversionError& e) {
      throw ArgumentError(idx, e.what());
    }
  }
}

// Reads the arguments, calls fn, pushes the result and the Out values.
template <typename R, typename... A, typename Fn, std::size_t... I>
int InvokeWith(lua_State* L, int first, Fn&& fn, std::index_sequence<I...>) {
  using P = Pack<A...>;
  // Braces make the arguments convert from left to right, so with several bad ones the first is
  // reported. The tuple outlives the call, which keeps references and Out storage valid while
  // results are pushed.
  std::tuple<typename Arg<A>::Stored...> args{ReadArg<A>(L, first + P::kOffset[I])...};
  (void)args;
  (void)first;
  int results = 0;
  // Lua guarantees LUA_MINSTACK (20) free slots to a C function. Up to nine Out values plus the
  // result fit in the half counted on here; with ten, 11 > 10 and more room is requested first.
  if constexpr (P::kOuts + 1 > LUA_MINSTACK / 2) EnsureStack(L, P::kOuts + 1);
  if constexpr (std::is_void_v<R>) {
    fn(Arg<A>::Pass(std::get<I>(args))...);
  } else {
    // The result goes first and the Out values follow in parameter order, so int f(Out<float>&)
    // returns the int, then the float.
    Convert<Plain<R>>::Push(L, fn(Arg<A>::Pass(std::get<I>(args))...));
    results = 1;
  }
  ((results += Arg<A>::PushOut(L, std::get<I>(args))), ...);
  return results;
}

// f called on self: a member function, or a callable taking the object
// (pointer, reference or, for records, a value) first.
template <typename C, typename F, typename... X>
decltype(auto) CallWithSelf(F& f, C* self, X&&... x) {
  // Returns decltype(auto) so that a getter's reference stays a reference. PropertyMember and the
  // events rely on that to reach the original instead of a copy.
  if constexpr (std::is_member_function_pointer_v<F>) {
    return (self->*f)(std::forward<X>(x)...);
  } else {
    using S = typename SelfSig<SigOf<F>>::Self;
    // The callable's own first parameter decides between pointer and dereferenced object; a
    // by-value self copies the record at this point.
    if constexpr (std::is_pointer_v<S>) return f(self, std::forward<X>(x)...);
    else return f(*self, std::forward<X>(x)...);
  }
}

// The general path for self: it has to cope with derived objects and with wrong or missing ones,
// which SelfOf leaves to it.
void* SelfPointer(lua_State* L, const ClassDesc* owner);

// self at index 1: a live object of exactly the owner class takes the short
// way; anything else (a derived class, an error) goes through SelfPointer.
inline void* SelfOf(lua_State* L, const ClassDesc* owner) {
  void* p = lua_touserdata(L, 1);  // null unless a userdata; light ones have no length
  // The size is compared before the magic is read, because a userdata made elsewhere may be
  // smaller than a HostBox.
  if (p && lua_rawlen(L, 1) == sizeof(HostBox)) {
    auto* b = static_cast<HostBox*>(p);
    if (b->magic == HostBox::kMagic && b->cls == owner && !b->Dead() && !b->path) return b->ptr;
  }
  return SelfPointer(L, owner);
}
// Fills out, which must point to a constructed object of the owner's type, from the record at
// index 1.
void ReadSelfRecord(lua_State* L, const ClassDesc* owner, void* out);

// A C++ type as Lua sees it, for the script reference.
template <typename T>
std::string TypeLabel() {
  using V = Plain<T>;
  // Collections are tested before Convert, so their label spells out the element types by
  // recursion: a vector of vectors reads "list of list of ...".
  if constexpr (std::is_void_v<V>) return "nothing";
  else if constexpr (IsListType<V>::value)
    return std::string(ListTraits<V>::kQueue ? "queue" : "list") + " of " + TypeLabel<typename ListTraits<V>::Value>();
  else if constexpr (IsMapType<V>::value)
    return "dictionary of " + TypeLabel<typename V::key_type>() + " to " + TypeLabel<typename V::mapped_type>();
  else if constexpr (requires { Convert<V>::Name(); }) return Convert<V>::Name();
  else return ListName<V>();
}

// Out parameters are left out, since a script does not pass them. A non-empty head, such as
// "self", becomes the first entry.
template <typename... A>
std::string JoinNames(std::string head) {
  std::string out = std::move(head);
  auto add = [&](std::string n) {
    if (!out.empty()) out += ", ";
    out += n;
  };
  ((Arg<A>::kLua ? add(Arg<A>::Name()) : void()), ...);
  (void)add;
  return out;
}

// How a candidate gets its object: not at all for statics, as a pointer for classes, as a copy for
// records.
enum class SelfKind { None, Object, Record };

// One callable overload with its types fixed at compile time. Fits lets a dispatcher test it
// without calling, Call runs it once chosen, and Thunk is a direct entry that skips the choice.
template <SelfKind K, typename C, bool kWriteBack, typename F, typename R, typename... A>
class FnCandidate final : public Candidate {
 public:
  explicit FnCandidate(F f) : fn_(std::move(f)) {}

  int Call(lua_State* L, int top) const override { return Invoke(L, top); }

  // Raises the error only after RunAlone has returned. A Lua error may leave by longjmp, which
  // would skip the destructors of the arguments and of the exception if raised inside the call. A
  // negative count marks failure, as real counts start at 0.
  static int Thunk(lua_State* L) {
    const auto* d = static_cast<const Dispatch*>(lua_touserdata(L, lua_upvalueindex(1)));
    ErrorText err;
    const int n = RunAlone(L, d, err);
    if (n < 0) RaiseText(L, err);
    return n;
  }
  lua_CFunction Thunk() const override { return &FnCandidate::Thunk; }

  // Checks the count first because it is cheapest, then self, then each argument. Nothing is
  // converted, so a losing overload has no side effects on the call.
  bool Fits(lua_State* L, int top) const override {
    using P = Pack<A...>;
    constexpr int kSelf = K == SelfKind::None ? 0 : 1;
    const int n = top - kSelf;
    if (n < P::kMin || n > P::kCount) return false;
    if constexpr (K == SelfKind::Object) {
      if (!IsInstance(L, 1, owner)) return false;
    } else if constexpr (K == SelfKind::Record) {
      // Any table is accepted as a record at this stage; whether its fields convert shows only
      // when ReadSelfRecord reads it.
      if (lua_type(L, 1) != LUA_TTABLE && !IsRefOf(L, 1, typeid(C))) return false;
    }
    return FitsArgs(L, kSelf + 1, std::index_sequence_for<A...>{});
  }

  std::string Signature(const std::string& name) const override {
    return name + "(" + JoinNames<A...>(K == SelfKind::None ? std::string() : "self") + ")";
  }
  // Lists results in the order they are pushed: the return value, then the Out values, or
  // "nothing" when there are neither.
  std::string Results() const override {
    std::string out = std::is_void_v<R> ? std::string() : TypeLabel<R>();
    auto add = [&](std::string n) { out += (out.empty() ? "" : ", ") + n; };
    ((Arg<A>::kLua ? void() : add(Arg<A>::Name())), ...);
    (void)add;
    return out.empty() ? "nothing" : out;
  }

 private:
  // Nothing may escape into Lua's C code, hence noexcept. The argument count is taken before the
  // call, because the call may already have pushed values when it fails.
  static int RunAlone(lua_State* L, const Dispatch* d, ErrorText& err) noexcept {
    const int top = lua_gettop(L);
    try {
      // The cast is unchecked and only the front candidate runs. This entry therefore belongs to a
      // dispatch whose first candidate is this exact instantiation and which needs no overload
      // choice.
      return static_cast<const FnCandidate*>(d->candidates.front())->Invoke(L, top);
    } catch (...) {
      DescribeFailure(L, d, top, err);
    }
    return -1;
  }

  int Invoke(lua_State* L, int top) const {
    using P = Pack<A...>;
    constexpr int kSelf = K == SelfKind::None ? 0 : 1;
    // Counts only what the script passed after self, to match kMin and kCount, which leave self
    // out too.
    const int n = top - kSelf;
    auto seq = std::index_sequence_for<A...>{};
    if constexpr (K == SelfKind::None) {
      if (n < P::kMin || n > P::kCount) throw ArityError();
      return InvokeWith<R, A...>(L, 1, fn_, seq);
    } else if constexpr (K == SelfKind::Object) {
      // self first: obj.Method(x) for obj:Method(x) is the likely mistake
      C* self = static_cast<C*>(SelfOf(L, owner));
      if (n < P::kMin || n > P::kCount) throw ArityError();
      return InvokeWith<R, A...>(
          L, 2, [&](auto&&... a) -> decltype(auto) { return CallWithSelf(fn_, self, std::forward<decltype(a)>(a)...); },
          seq);
    } else {
      // A record has no C++ object behind its Lua table, so one is built from the fields for the
      // length of the call.
      C self{};
      ReadSelfRecord(L, owner, &self);
      if (n < P::kMin || n > P::kCount) throw ArityError();
      int r = InvokeWith<R, A...>(
          L, 2, [&](auto&&... a) -> decltype(auto) { return CallWithSelf(fn_, &self, std::forward<decltype(a)>(a)...); },
          seq);
      // Runs after the call, so the table gets the changed fields. Index 1 still is self, since
      // results were pushed above it. If the call throws, this is skipped and the table keeps its
      // old values.
      if constexpr (kWriteBack) WriteBackRecord(L, 1, owner, &self);
      return r;
    }
  }

  template <std::size_t... I>
  static bool FitsArgs(lua_State* L, int first, std::index_sequence<I...>) {
    using P = Pack<A...>;
    (void)L;
    (void)first;
    // Stops at the first argument that does not fit. Out parameters are passed over without
    // looking at the stack.
    return (true && ... && (!Arg<A>::kLua || Arg<A>::Is(L, first + P::kOffset[I])));
  }

  // Mutable because Call is const while a callable may have a non-const call operator.
  mutable F fn_;
};

// The tag lets R and the parameter types be deduced, while the kind, class and write-back flag are
// given explicitly.
template <SelfKind K, typename C, bool WB, typename F, typename R, typename... A>
std::unique_ptr<Candidate> NewCandidate(F f, SigTag<R, A...>) {
  return std::make_unique<FnCandidate<K, C, WB, F, R, A...>>(std::move(f));
}
template <typename Sig>
struct TagOf;
template <typename R, typename... A>
struct TagOf<R(A...)> {
  using type = SigTag<R, A...>;
};

// ---- members ----------------------------------------------------------------

template <typename Sig>
struct FirstParam;
// Matches exactly one parameter, so a setter that takes none or several does not compile.
template <typename R, typename V>
struct FirstParam<R(V)> {
  using type = V;
};

// The value parameter type of a setter: a member function (V) or a callable (self, V).
template <typename S, typename = void>
struct SetterValue {
  using type = typename FirstParam<typename SelfSig<SigOf<S>>::Rest>::type;
};
// For a member function the object is not in the parameter list, so the value is already first; a
// callable needs its self dropped before.
template <typename S>
struct SetterValue<S, std::enable_if_t<std::is_member_function_pointer_v<S>>> {
  using type = typename FirstParam<typename MemberFnSig<S>::type>::type;
};

// A class converted by the generic conversion: a record when it is bound as one.
template <typename R>
concept RecordLike = std::is_class_v<R> && !IsValueType<R>::value && !std::is_base_of_v<Object, R> &&
                     std::is_default_constructible_v<R> && std::is_copy_constructible_v<R> &&
                     requires { Convert<R>::kGeneric; };

// Reads the slot at run time, so the answer is null until T has been declared, and also when it
// was bound as a class.
template <typename R>
const ClassDesc* RecordDescOf() {
  if constexpr (RecordLike<R>) {
    const ClassDesc* d = TypeSlot<R>::desc;
    return d && d->isRecord ? d : nullptr;
  } else {
    return nullptr;
  }
}

// The value for a member assignment; the error names the member ("property 'x': ...").
// The text is built only on failure: an assignment allocates nothing of its own.
// keys: the record's names in the running closure (Target::keys), or 0.
template <typename V>
Plain<V> ReadValue(lua_State* L, int idx, const char* kind, const std::string& name, int keys = 0) {
  try {
    if constexpr (RecordLike<Plain<V>>) {
      // With prepared names the record is filled field by field into a default-constructed value,
      // instead of by the general conversion.
      if (keys) {
        Plain<V> v{};
        ReadRecordAt(L, idx, ClassOf<Plain<V>>(), &v, keys);
        return v;
      }
    }
    return Convert<Plain<V>>::Get(L, idx);
  } catch (const ConversionError& e) {
    // The original reason is kept behind the member's name, so a script sees both which assignment
    // failed and why.
    throw ConversionError(std::string(kind) + " '" + name + "': " + e.what());
  }
}

// Reads and writes through functions, so Lua never holds a reference into the object. When the
// setter is nullptr_t the property is read-only, decided at compile time.
template <typename C, typename G, typename S>
class PropertyMember final : public Member {
 public:
  PropertyMember(G g, S s) : get_(std::move(g)), set_(std::move(s)) {}
  void Get(lua_State* L, const Target& t) const override {
    C* self = static_cast<C*>(t.self);
    using R = Plain<decltype(CallWithSelf(get_, self))>;
    if constexpr (IsListType<R>::value || IsMapType<R>::value) {
      // A copy: read-only, so a write into it is an error rather than lost.
      PushAt<R>(L, std::make_shared<HeldPath<R>>(std::make_shared<R>(CallWithSelf(get_, self))), true, true);
    } else if constexpr (RecordLike<R>) {
      if (t.keys) {
        // Binding to a const reference avoids a copy when the getter returns a reference, and
        // extends the temporary's life when it returns by value.
        const R& v = CallWithSelf(get_, self);
        PushRecordAt(L, ClassOf<R>(), &v, t.keys);
      } else {
        Convert<R>::Push(L, CallWithSelf(get_, self));
      }
    } else {
      Convert<R>::Push(L, CallWithSelf(get_, self));
    }
  }
  void Set(lua_State* L, const Target& t, int value) const override {
    if constexpr (std::is_same_v<S, std::nullptr_t>) {
      (void)L, (void)t, (void)value;
      // Thrown as a conversion error, so an attempt to write fails the same way as a value of the
      // wrong type.
      throw ConversionError("property '" + name + "' is read-only");
    } else {
      using V = typename SetterValue<S>::type;
      using R = Plain<decltype(CallWithSelf(get_, static_cast<C*>(nullptr)))>;
      C* self = static_cast<C*>(t.self);
      // The closure's names are those of the getter's record.
      Plain<V> v = ReadValue<V>(L, value, "property", name, std::is_same_v<Plain<V>, R> ? t.keys : 0);
      CallWithSelf(set_, self, std::move(v));
    }
  }
  bool Writable() const override { return !std::is_same_v<S, std::nullptr_t>; }
  std::string TypeName() const override {
    // The null pointer is only used inside decltype and is never dereferenced.
    return TypeLabel<decltype(CallWithSelf(get_, static_cast<C*>(nullptr)))>();
  }
  // Tells which record the getter yields, or null when the value is a collection or not a bound
  // record.
  const ClassDesc* RecordValue() const override {
    using R = Plain<decltype(CallWithSelf(get_, static_cast<C*>(nullptr)))>;
    if constexpr (IsListType<R>::value || IsMapType<R>::value) return nullptr;
    else return RecordDescOf<R>();
  }

 private:
  mutable G get_;
  mutable S set_;
};

// Reads and writes a data member directly. Unlike a property, a collection or record is handed out
// as a reference to the host's own value, so obj.list[1] = x changes the object.
template <typename C, typename M>
class FieldMember final : public Member {
 public:
  explicit FieldMember(M C::* m) : m_(m) {}
  void Get(lua_State* L, const Target& t) const override {
    if constexpr (kMaybeRef<Plain<M>>) {
      // The host's own value: collections and records come as references.
      PushAt<Plain<M>>(L, std::make_shared<MemberPath<C, M>>(OwnerPath(t.box, owner), m_), std::is_const_v<M>);
    } else {
      Convert<Plain<M>>::Push(L, static_cast<C*>(t.self)->*m_);
    }
  }
  void Set(lua_State* L, const Target& t, int value) const override {
    if constexpr (std::is_const_v<M>) {
      (void)L, (void)t, (void)value;
      throw ConversionError("field '" + name + "' is read-only");
    } else {
      // An ordered map is assigned through a copy that starts from its current contents, as
      // AssignFrom updates a value it is given. Only a complete success is moved back, so an entry
      // that fails to convert leaves the field as it was.
      if constexpr (IsOrderedMap<Plain<M>>::value) {
        Plain<M> v = static_cast<C*>(t.self)->*m_;
        try {
          AssignFrom(L, value, v);
        } catch (const ConversionError& e) {
          throw ConversionError("field '" + name + "': " + e.what());
        }
        static_cast<C*>(t.self)->*m_ = std::move(v);
      } else {
        // The value converts in full before the assignment, so an error does not leave the field
        // half written.
        static_cast<C*>(t.self)->*m_ = ReadValue<M>(L, value, "field", name);
      }
    }
  }
  bool Writable() const override { return !std::is_const_v<M>; }
  std::string TypeName() const override { return TypeLabel<M>(); }

 private:
  M C::* m_;
};

// Uses no object: the getter and setter are plain callables and the Target is ignored. A missing
// setter makes the property read-only, as in PropertyMember.
template <typename G, typename S>
class StaticPropertyMember final : public Member {
 public:
  StaticPropertyMember(G g, S s) : get_(std::move(g)), set_(std::move(s)) {}
  void Get(lua_State* L, const Target&) const override { Convert<Plain<decltype(get_())>>::Push(L, get_()); }
  void Set(lua_State* L, const Target&, int value) const override {
    if constexpr (std::is_same_v<S, std::nullptr_t>) {
      (void)L, (void)value;
      throw ConversionError("property '" + name + "' is read-only");
    } else {
      using V = typename FirstParam<SigOf<S>>::type;
      set_(ReadValue<V>(L, value, "property", name));
    }
  }
  bool Writable() const override { return !std::is_same_v<S, std::nullptr_t>; }
  std::string TypeName() const override { return TypeLabel<decltype(get_())>(); }

 private:
  mutable G get_;
  mutable S set_;
};

// Keeps the variable's address, not its value, so Lua sees later changes from C++ and the variable
// must outlive the binding.
template <typename V>
class StaticFieldMember final : public Member {
 public:
  explicit StaticFieldMember(V* v) : v_(v) {}
  void Get(lua_State* L, const Target&) const override {
    // The const is cast away only to fit the path type; the read-only flag passed with it takes
    // over the protection of a const variable.
    if constexpr (kMaybeRef<Plain<V>>)
      PushAt<Plain<V>>(L, std::make_shared<StaticPath>(const_cast<Plain<V>*>(v_)), std::is_const_v<V>);
    else
      Convert<Plain<V>>::Push(L, *v_);
  }
  void Set(lua_State* L, const Target&, int value) const override {
    if constexpr (std::is_const_v<V>) {
      (void)L, (void)value;
      throw ConversionError("field '" + name + "' is read-only");
    } else {
      *v_ = ReadValue<V>(L, value, "field", name);
    }
  }
  bool Writable() const override { return !std::is_const_v<V>; }
  std::string TypeName() const override { return TypeLabel<V>(); }

 private:
  V* v_;
};

// An event reached through acc: a member pointer or a callable (self) for
// instance events, an Event pointer or a callable () for static ones.
template <typename C, typename Acc, bool kStatic, typename... A>
class EventMemberImpl final : public EventMember {
 public:
  explicit EventMemberImpl(Acc acc) : acc_(std::move(acc)) {}
  // Wraps the Lua function at index fn as a void callback with the event's parameter types. The
  // returned id is what Remove needs later.
  HandlerId Add(lua_State* L, void* self, int fn) const override {
    return Ev(self).Add(MakeCallback<void, A...>(L, fn));
  }
  bool Remove(void* self, HandlerId id) const override { return Ev(self).Remove(id); }
  std::string TypeName() const override { return "event (" + JoinNames<A...>(std::string()) + ")"; }

 private:
  ::engine::Event<A...>& Ev(void* self) const {
    // Finds the event anew on each access, so no pointer into an instance is kept between calls.
    // Static events ignore self, which may then be anything.
    if constexpr (kStatic) {
      (void)self;
      if constexpr (std::is_pointer_v<Acc>) return *acc_;
      else return acc_();
    } else {
      C* c = static_cast<C*>(self);
      if constexpr (std::is_member_object_pointer_v<Acc>) return c->*acc_;
      else return CallWithSelf(acc_, c);
    }
  }
  mutable Acc acc_;
};

// Deduces the event's parameter types from the tag that EventTag builds, while class and accessor
// kind are given.
template <typename C, typename Acc, bool kStatic, typename... A>
std::unique_ptr<EventMember> NewEventMember(Acc acc, SigTag<A...>) {
  return std::make_unique<EventMemberImpl<C, Acc, kStatic, A...>>(std::move(acc));
}
template <typename E>
struct EventTag;
// Matches only engine::Event, so binding a member of another type as an event fails to compile.
template <typename... A>
struct EventTag<::engine::Event<A...>> {
  using type = SigTag<A...>;
};

// Type-erased access to one field of a record. Each rec pointer must point to a real T, since the
// casts are not checked.
template <typename T, typename M>
class RecordFieldImpl final : public RecordField {
 public:
  explicit RecordFieldImpl(M T::* m) : m_(m) {}
  void Push(lua_State* L, const void* rec) const override {
    Convert<Plain<M>>::Push(L, static_cast<const T*>(rec)->*m_);
  }
  void Read(lua_State* L, int idx, void* rec) const override {
    // Conversion comes before the assignment, so a field that fails keeps its value, though fields
    // read earlier into the same record stay changed.
    static_cast<T*>(rec)->*m_ = Convert<Plain<M>>::Get(L, idx);
  }
  // The call inside is fully qualified because this method has the same name as the free function
  // and would hide it.
  void PushAt(lua_State* L, PathPtr field, bool readOnly, bool isCopy) const override {
    ::engine::lua::detail::PushAt<Plain<M>>(L, std::move(field), readOnly, isCopy);
  }
  void* Address(void* rec) const override { return &(static_cast<T*>(rec)->*m_); }
  std::string TypeName() const override { return TypeLabel<M>(); }

 private:
  M T::* m_;
};

// Hands the registry the address of the type's slot, the same one RecordDescOf reads, so later
// lookups need no search by name.
template <typename T>
ClassDesc* DeclareType(std::string_view name, bool record) {
  return Registry::Get().DeclareClass(typeid(T), &TypeSlot<T>::desc, name, std::is_base_of_v<Object, T>, record);
}

// Goes through D* because a base may lie at an offset inside the object. If B sits 16 bytes into
// D, the result is 16 bytes above p; casting the void pointer straight to B* would miss that.
template <typename D, typename B>
void* UpcastTo(void* p) {
  return static_cast<void*>(static_cast<B*>(static_cast<D*>(p)));
}

}  // namespace detail

// Describes class T (kRecord: a plain struct converted by field name).
template <typename T, bool kRecord>
class Binder {
 public:
  // A thin handle on a description kept elsewhere. It writes each change at once, so there is no
  // closing call and the chain may stop anywhere.
  explicit Binder(detail::ClassDesc* d) : d_(d) {}

  // Methods, properties and events of B work on T objects, and a T passes
  // where a B is expected.
  template <typename B>
  Binder& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>: B must be a base class of T");
    // Naming the same base twice does nothing and does not mark the registry dirty.
    for (auto& b : d_->bases)
      if (*b.type == typeid(B)) return *this;
    // The base is noted by its type together with the upcast for this exact pair; its own
    // description is not touched here.
    d_->bases.push_back({&typeid(B), &detail::UpcastTo<T, B>, nullptr});
    Changed();
    return *this;
  }

  // An instance method: a member function of T (or of a base), or a callable
  // taking the object first (T*, T&, const T&; for records also T by value).
  // Adding the same name again adds an overload; the first that fits wins.
  template <typename F>
  Binder& Method(std::string_view name, F f) {
    using namespace detail;
    constexpr SelfKind kKind = kRecord ? SelfKind::Record : SelfKind::Object;
    if constexpr (std::is_member_function_pointer_v<F>) {
      using S = MemberFnSig<F>;
      static_assert(std::is_base_of_v<typename S::Class, T>, "Method: a member function of another class");
      // Only a non-const member function of a record can change its fields, so only then is the
      // copy written back to the table.
      Add(name, false, NewCandidate<kKind, T, kRecord && !S::kConst>(f, typename TagOf<typename S::type>::type{}));
    } else {
      using Sig = SigOf<F>;
      using Self = typename SelfSig<Sig>::Self;
      using SelfClass = Plain<std::remove_pointer_t<Plain<Self>>>;
      static_assert(std::is_base_of_v<SelfClass, T>, "Method: the first parameter must be the object (T*, T& or const T&)");
      // For callables the self parameter decides: T& or T* may change the record and causes a
      // write-back, const T& or a plain T does not.
      constexpr bool kMutates = (std::is_pointer_v<Self> && !std::is_const_v<std::remove_pointer_t<Self>>) ||
                                (std::is_lvalue_reference_v<Self> && !std::is_const_v<std::remove_reference_t<Self>>);
      Add(name, false,
          NewCandidate<kKind, T, kRecord && kMutates>(std::move(f),
                                                       typename TagOf<typename SelfSig<Sig>::Rest>::type{}));
    }
    return *this;
  }

  // A function on the class table (host.ns.Class.Name); overloads as for Method.
  template <typename F>
  Binder& StaticMethod(std::string_view name, F f) {
    using namespace detail;
    // Uses SelfKind::None, so each argument counts, and a colon call from Lua would pass the class
    // table as an extra first one.
    Add(name, true, NewCandidate<SelfKind::None, T, false>(std::move(f), typename TagOf<SigOf<F>>::type{}));
    return *this;
  }

  // getter: a member function or a callable (self); setter likewise with the
  // value, or nullptr for a read-only property.
  template <typename G, typename S = std::nullptr_t>
  Binder& Property(std::string_view name, G getter, S setter = nullptr) {
    static_assert(!kRecord, "records have fields only");
    AddMember(std::make_unique<detail::PropertyMember<T, G, S>>(std::move(getter), std::move(setter)), name,
              MemberKind::Property);
    return *this;
  }

  // A data member: a table field for records, a property for classes.
  template <typename M, typename C>
  Binder& Field(std::string_view name, M C::* member) {
    static_assert(std::is_base_of_v<C, T>, "Field: a member of another class");
    // Records are converted as a whole, so their fields go into a separate list and are read by
    // position in it, not looked up as members.
    if constexpr (kRecord) {
      static_assert(std::is_same_v<C, T>, "record fields belong to the record itself");
      auto f = std::make_unique<detail::RecordFieldImpl<T, M>>(member);
      f->name = std::string(name);
      for (auto& existing : d_->fields)
        if (existing->name == name) {
          // The new field takes the old one's place, so the order stays the same. The old
          // descriptor goes to the registry instead of being destroyed at this point.
          detail::Registry::Get().Retire(std::exchange(existing, std::move(f)));
          Changed();
          return *this;
        }
      d_->fields.push_back(std::move(f));
      Changed();
    } else {
      // A field may be declared in a base of T; the cast turns its member pointer into one that
      // applies to a T, including any base offset.
      AddMember(std::make_unique<detail::FieldMember<T, M>>(static_cast<M T::*>(member)), name, MemberKind::Field);
    }
    return *this;
  }

  // getter: a callable (); setter: a callable (value) or nullptr.
  template <typename G, typename S = std::nullptr_t>
  Binder& StaticProperty(std::string_view name, G getter, S setter = nullptr) {
    AddMember(std::make_unique<detail::StaticPropertyMember<G, S>>(std::move(getter), std::move(setter)), name,
              MemberKind::StaticProperty);
    return *this;
  }
  template <typename V>
  Binder& StaticField(std::string_view name, V* variable) {
    // The pointer is stored as given and is not checked for null.
    AddMember(std::make_unique<detail::StaticFieldMember<V>>(variable), name, MemberKind::StaticField);
    return *this;
  }

  // An engine::Event member (or a callable (self) returning one). Lua:
  //   local id = obj.OnDone:Add(fn); obj.OnDone:Remove(id)  -- or :Remove(fn)
  template <typename Acc>
  Binder& Event(std::string_view name, Acc accessor) {
    static_assert(!kRecord, "records have fields only");
    using namespace detail;
    // A member pointer gives the event type from the member, a callable from its return type;
    // Plain drops the reference in both cases.
    if constexpr (std::is_member_object_pointer_v<Acc>) {
      using E = Plain<decltype(std::declval<T&>().*accessor)>;
      AddMember(NewEventMember<T, Acc, false>(accessor, typename EventTag<E>::type{}), name, MemberKind::Event);
    } else {
      using E = Plain<typename SplitSig<SigOf<Acc>>::Ret>;
      AddMember(NewEventMember<T, Acc, false>(std::move(accessor), typename EventTag<E>::type{}), name,
                MemberKind::Event);
    }
    return *this;
  }
  // A static event: a pointer to an engine::Event or a callable () returning
  // one. Lua: host.ns.Class.OnThing:Add(fn).
  template <typename Acc>
  Binder& StaticEvent(std::string_view name, Acc accessor) {
    using namespace detail;
    if constexpr (std::is_pointer_v<Acc> && !std::is_function_v<std::remove_pointer_t<Acc>>) {
      using E = Plain<std::remove_pointer_t<Acc>>;
      AddMember(NewEventMember<T, Acc, true>(accessor, typename EventTag<E>::type{}), name, MemberKind::StaticEvent);
    } else {
      using E = Plain<typename SplitSig<SigOf<Acc>>::Ret>;
      AddMember(NewEventMember<T, Acc, true>(std::move(accessor), typename EventTag<E>::type{}), name,
                MemberKind::StaticEvent);
    }
    return *this;
  }

  // For classes that are not engine::Object: instances live as long as the
  // process (singletons, static tables), so Lua may hold plain pointers.
  Binder& LongLived() {
    // Sets a promise the caller must keep: once it is made, Lua may hold the raw pointer for the
    // rest of the process.
    d_->longLived = true;
    return *this;
  }

 private:
  // Each change to a description must end here, so that the registry learns that what it has built
  // is out of date.
  void Changed() { detail::Registry::Get().MarkDirty(); }
  // Candidates keep the order they are added in, which is the order they are tried, so put the
  // narrower overload first. Static and instance functions of one name have separate entries and
  // do not compete.
  void Add(std::string_view name, bool isStatic, std::unique_ptr<detail::Candidate> c) {
    c->owner = d_;
    d_->Entry(name, isStatic).overloads.push_back(std::move(c));
    Changed();
  }
  // Sets name, kind and owner before looking for duplicates, because IsStatic is asked of the new
  // member too.
  template <typename M>
  void AddMember(std::unique_ptr<M> m, std::string_view name, MemberKind kind) {
    m->name = std::string(name);
    m->kind = kind;
    m->owner = d_;
    // An instance member and a static one may share a name; only a match in both name and kind of
    // access is replaced.
    for (auto& existing : d_->members)
      if (existing->name == name && existing->IsStatic() == m->IsStatic()) {
        // A second description of the same member replaces the first.
        detail::Registry::Get().Retire(std::exchange(existing, std::unique_ptr<detail::Member>(std::move(m))));
        Changed();
        return;
      }
    // Reached only when no earlier member matched, since the loop returns after a replacement.
    d_->members.push_back(std::move(m));
    Changed();
  }

  // Not owned: the description comes from the registry and outlives this builder.
  detail::ClassDesc* d_;
};

// The returned builder is a temporary, normally used up by the chain. Binding T as a class here
// and as a record elsewhere would share one type slot.
template <typename T>
Binder<T, false> Bind(std::string_view name) {
  static_assert(std::is_class_v<T>, "Bind<T>: T must be a class");
  return Binder<T, false>(detail::DeclareType<T>(name, false));
}

template <typename T>
Binder<T, true> Record(std::string_view name) {
  static_assert(std::is_class_v<T> && std::is_default_constructible_v<T> && std::is_copy_constructible_v<T>,
                "Record<T>: T must be a copyable struct with a default constructor");
  static_assert(!std::is_base_of_v<Object, T>, "Record<T>: engine objects are bound with Bind<T>");
  detail::ClassDesc* d = detail::DeclareType<T>(name, true);
  // Lets code that knows only the descriptor copy a record through void pointers. It assigns, so
  // dst must already hold a constructed T, and T must be copy assignable.
  d->copyRecord = [](void* dst, const void* src) { *static_cast<T*>(dst) = *static_cast<const T*>(src); };
  return Binder<T, true>(d);
}

// Collects the names and integer values of one enum. Names are unique within it, but two names may
// stand for the same value.
template <typename E>
class EnumBinder {
 public:
  explicit EnumBinder(detail::EnumDesc* d) : d_(d) {}
  EnumBinder& Value(std::string_view name, E value) {
    // Goes through the underlying type, so a negative value keeps its sign; an unsigned 64-bit
    // value above the largest lua_Integer would turn negative.
    auto v = static_cast<lua_Integer>(static_cast<std::underlying_type_t<E>>(value));
    for (auto& [n, existing] : d_->values)
      if (n == name) {
        existing = v;
        return *this;
      }
    d_->values.emplace_back(std::string(name), v);
    detail::Registry::Get().MarkDirty();
    return *this;
  }

 private:
  detail::EnumDesc* d_;
};

// A table name -> integer under the namespace; integers pass where E is expected.
template <typename E>
EnumBinder<E> Enum(std::string_view name) {
  // Both scoped and unscoped enums pass, since only the conversion through the underlying type is
  // used.
  static_assert(std::is_enum_v<E>, "Enum<E>: E must be an enum");
  return EnumBinder<E>(detail::Registry::Get().DeclareEnum(typeid(E), name));
}

}  // namespace engine::lua
