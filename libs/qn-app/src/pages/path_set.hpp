#pragma once
// A set of paths, for the tree view's open containers. Expand all on a big document puts
// millions of paths in it, so the texts sit one after another in a few large blocks and an
// open-addressing table holds their numbers with part of their hash: a path costs its text and
// about 24 bytes, with no allocation of its own.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace qn_app::pages {

class PathSet {
public:
  PathSet() = default;
  PathSet(std::initializer_list<std::string_view> paths);
  PathSet(const PathSet& other);
  PathSet& operator=(const PathSet& other);
  PathSet(PathSet&&) noexcept = default;
  PathSet& operator=(PathSet&&) noexcept = default;
  ~PathSet() = default;

  // True when the path was not there yet.
  bool insert(std::string_view path);
  // True when the path was there. Its text stays in the blocks until the set empties.
  bool erase(std::string_view path);
  bool contains(std::string_view path) const;
  // For many paths at once (Expand all): append() only stores a path, and finish_appending()
  // then builds the table in one pass in the order of its slots and drops repeated paths,
  // instead of a random access into the table for every path. Until finish_appending(), the
  // appended paths are neither counted nor found.
  void append(std::string_view path);
  void finish_appending();
  // The same a part at a time, for a set that no one reads meanwhile: the table is sized for
  // all the appended paths at the first call, and each call places at most `max_paths` of
  // them. True once all are placed; the set then holds them as after finish_appending().
  bool finish_appending_within(std::size_t max_paths);
  // Removes every path and gives all the memory back.
  void clear() noexcept;
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // The paths in the order they went in (erased ones skipped).
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = const std::string_view&;

    const_iterator() = default;
    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    const_iterator& operator++() {
      ++at_;
      skip_erased();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

  private:
    friend class PathSet;
    const_iterator(const std::string_view* at, const std::string_view* end) : at_(at), end_(end) {
      skip_erased();
    }
    void skip_erased() {
      while (at_ != end_ && at_->data() == nullptr) {
        ++at_;
      }
    }
    const std::string_view* at_ = nullptr;
    const std::string_view* end_ = nullptr;
  };
  const_iterator begin() const {
    return {entries_.data(), entries_.data() + entries_.size()};
  }
  const_iterator end() const {
    return {entries_.data() + entries_.size(), entries_.data() + entries_.size()};
  }

  // The same paths, whatever the order they went in.
  friend bool operator==(const PathSet& a, const PathSet& b);

private:
  // entry == 0: empty slot; otherwise entries_[entry - 1], whose hash is `hash`.
  struct Slot {
    std::uint32_t hash;
    std::uint32_t entry;
  };
  static std::uint32_t hash_of(std::string_view path) noexcept;
  // The slot holding the path, or the empty slot where it would go.
  std::size_t probe(std::string_view path, std::uint32_t hash) const;
  // Puts a stored path's slot into the table; a path already there drops the later copy.
  void place(const Slot& slot);
  void grow();
  // Rehashes the table into `capacity` slots (a power of two, more than the paths in it).
  void resize_table(std::size_t capacity);
  std::string_view store(std::string_view path);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_used_ = 0;
  std::size_t block_size_ = 0;
  // Every path that went in; an erased one has no data.
  std::vector<std::string_view> entries_;
  std::vector<Slot> slots_; // a power of two in size, or none
  std::vector<Slot> appended_;
  std::size_t placed_ = 0; // appended paths already in the table (finish_appending_within)
  std::size_t size_ = 0;
};

} // namespace qn_app::pages
