#pragma once
// A tab's text as jobs see it: one immutable string shared by reference, so that sending a
// 60 MiB document to a worker copies nothing.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qn_app {

// The window thread owns the text. It may edit it in place only while no other thread has been
// handed it: after `share`, the next `edit` first makes a private copy, so a job never sees its
// text change. (Only Editable texts, at most 2 MiB, are ever edited.)
class SharedText {
public:
  SharedText() = default;
  SharedText(std::string text) // NOLINT: a text converts implicitly
      : text_(std::make_shared<std::string>(std::move(text))) {}
  SharedText(const SharedText& other) : text_(other.text_), shared_(true) { other.shared_ = true; }
  SharedText(SharedText&&) noexcept = default;
  SharedText& operator=(const SharedText& other) {
    text_ = other.text_;
    shared_ = other.shared_ = true;
    return *this;
  }
  SharedText& operator=(SharedText&&) noexcept = default;
  SharedText& operator=(std::string text) {
    text_ = std::make_shared<std::string>(std::move(text));
    shared_ = false;
    return *this;
  }

  const std::string& str() const noexcept { return text_ ? *text_ : none(); }
  std::string_view view() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }
  std::size_t size() const noexcept { return text_ ? text_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }

  // A handle another thread may read for as long as it likes.
  std::shared_ptr<const std::string> share() const {
    if (!text_) {
      text_ = std::make_shared<std::string>();
    }
    shared_ = true;
    return text_;
  }

  // The text for an edit in place; a private copy first when it was ever shared.
  std::string& edit() {
    if (!text_) {
      text_ = std::make_shared<std::string>();
    } else if (shared_) {
      // The copy keeps room for the typing that follows: a copy of exactly the text's size
      // would be copied a second time, into twice the size, by the first inserted character.
      auto copy = std::make_shared<std::string>();
      copy->reserve(text_->size() + std::max<std::size_t>(text_->size() / 16, 4096));
      copy->append(*text_);
      text_ = std::move(copy);
    }
    shared_ = false;
    return *text_;
  }

  // Hands the text over (to be released elsewhere) and leaves this one empty.
  std::shared_ptr<const std::string> take() noexcept {
    shared_ = false;
    return std::exchange(text_, nullptr);
  }

  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }

private:
  static const std::string& none() noexcept {
    static const std::string none;
    return none;
  }

  mutable std::shared_ptr<std::string> text_;
  mutable bool shared_ = false;
};

} // namespace qn_app
