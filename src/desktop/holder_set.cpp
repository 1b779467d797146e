/*
 * Keeps the holders in the order they were added and searches from the front, so that of two with
 * one name the first answers.
 */
#include "desktop/holder_set.hpp"

#include <stdexcept>

namespace orvinade::desktop {

void HolderSet::Add(std::string name, PictureRef picture) {
  holders_.emplace_back(std::move(name), std::move(picture));
}

const PictureRef& HolderSet::Carried(std::string_view name) const {
  for (const auto& [holder, picture] : holders_) {
    // The reference points into holders_; a later Add may move the pairs and invalidate it.
    if (holder == name) return picture;
  }
  throw std::invalid_argument("there is no frame holder named \"" + std::string(name) + "\"");
}

const PictureRef& HolderSet::Own(const PictureRef& picture) const {
  for (const auto& [name, held] : holders_) {
    if (held == picture) return held;
  }
  throw std::invalid_argument("cannot show a picture that no frame holder carries");
}

}  // namespace orvinade::desktop
