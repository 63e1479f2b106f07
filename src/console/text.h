// Texts with a capacity: a value longer than the capacity is cut when it is stored.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Wraps a std::string whose constructors, assignments and appends each clamp to Capacity, so
// size() never exceeds it. Reading goes through views of that string, which stay valid only until
// the text changes or is destroyed. The + operators below build a plain std::string with no bound,
// so a long join is cut only once it is stored in a Text again.
template <std::size_t Capacity>
class Text {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  Text() = default;
  Text(const char* value) : Text(std::string_view(value)) {}
  Text(std::string_view value) : value_(value.data(), std::min(value.size(), Capacity)) {}
  Text(const std::string& value) : Text(std::string_view(value)) {}
  // Converts between capacities: 100 characters held in a Text<255> become the first 79 in a
  // Text<79>.
  template <std::size_t Other>
  Text(const Text<Other>& other) : Text(other.view()) {}

  Text& operator=(std::string_view value) {
    value_.assign(value.data(), std::min(value.size(), Capacity));
    return *this;
  }
  // An exact match for literals; with the string_view overload alone, the implicit constructors
  // would make such an assignment ambiguous.
  Text& operator=(const char* value) { return *this = std::string_view(value); }
  Text& operator=(const std::string& value) { return *this = std::string_view(value); }

  // Appends as far as the capacity allows.
  Text& operator+=(std::string_view more) {
    // The subtraction cannot wrap because size never passes Capacity: with 75 of 79 held, 10 more
    // characters add only their first 4.
    value_.append(more.data(), std::min(more.size(), Capacity - value_.size()));
    return *this;
  }
  Text& operator+=(char c) {
    if (value_.size() < Capacity) value_.push_back(c);
    return *this;
  }

  const std::string& str() const { return value_; }
  std::string_view view() const { return value_; }
  operator std::string_view() const { return value_; }
  const char* c_str() const { return value_.c_str(); }

  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  char operator[](std::size_t i) const { return value_[i]; }
  // Undefined on an empty text, so callers test empty() first.
  char back() const { return value_.back(); }

  // Replaces the character at i (0-based); i must be below size().
  void Set(std::size_t i, char c) { value_[i] = c; }

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  std::string value_;
};

template <typename T>
struct IsText : std::false_type {};
template <std::size_t N>
struct IsText<Text<N>> : std::true_type {};

template <typename T>
concept TextLike = std::convertible_to<const T&, std::string_view>;

template <std::size_t A, typename B>
requires TextLike<B> std::string operator+(const Text<A>& a, const B& b) {
  std::string joined(a.view());
  joined.append(std::string_view(b));
  return joined;
}

// Leaves out a Text on the left, since Text + Text would otherwise match the overload above
// equally well.
template <typename A, std::size_t B>
requires(TextLike<A> && !IsText<A>::value) std::string operator+(const A& a, const Text<B>& b) {
  std::string joined(std::string_view{a});
  joined.append(b.view());
  return joined;
}

template <std::size_t A>
std::string operator+(const Text<A>& a, char b) {
  std::string joined(a.view());
  joined.push_back(b);
  return joined;
}

}  // namespace platform

// The program's texts: 255 characters unless a smaller capacity is named.
using Text255 = platform::Text<255>;
using Text79 = platform::Text<79>;
using Text67 = platform::Text<67>;
using Text50 = platform::Text<50>;
