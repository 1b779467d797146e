// The frame holders as a toolkit keeps them: each holder's name ("Image1" … "Image24") with the
// picture it carries, found by name, and the check that a picture handed back is one of them. It
// owns the references to the pictures, not what they are made of.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/toolkit.hpp"

namespace orvinade::desktop {

class HolderSet {
 public:
  void Reserve(std::size_t count) { holders_.reserve(count); }
  void Add(std::string name, PictureRef picture);

  // The picture the holder of that name carries; throws std::invalid_argument naming it when no
  // holder has that name.
  const PictureRef& Carried(std::string_view name) const;

  // The holder's reference to `picture`, where a holder carries it; throws std::invalid_argument
  // otherwise, so that only the toolkit's own pictures reach its protocol.
  const PictureRef& Own(const PictureRef& picture) const;

 private:
  std::vector<std::pair<std::string, PictureRef>> holders_;
};

}  // namespace orvinade::desktop
