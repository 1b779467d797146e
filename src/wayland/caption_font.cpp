#include "wayland/caption_font.hpp"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>

namespace orvinade::wayland {
namespace {

// The plugin's font: 14 points at pango's 96 dots an inch (the rule below tests for 14 points).
constexpr double kPluginPixels = 14.0 * 96.0 / 72.0;
// What pango's rounding of each glyph's place and the kerning FreeType does not see may add.
constexpr double kMargin = 0.95;

// A library the process has loaded already, never loaded here: its functions by name.
class Loaded {
 public:
  explicit Loaded(const char* soname) : handle_(dlopen(soname, RTLD_LAZY | RTLD_NOLOAD)) {}
  ~Loaded() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }

  // The function `name`, of the type the library's header gives it, or null.
  template <typename Function>
  Function* Get(const char* name) const {
    return reinterpret_cast<Function*>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// The FreeType functions the measure needs.
struct FreeType {
  explicit FreeType(const Loaded& ft)
      : init(ft.Get<decltype(FT_Init_FreeType)>("FT_Init_FreeType")),
        done(ft.Get<decltype(FT_Done_FreeType)>("FT_Done_FreeType")),
        new_face(ft.Get<decltype(FT_New_Face)>("FT_New_Face")),
        done_face(ft.Get<decltype(FT_Done_Face)>("FT_Done_Face")),
        char_index(ft.Get<decltype(FT_Get_Char_Index)>("FT_Get_Char_Index")),
        load_glyph(ft.Get<decltype(FT_Load_Glyph)>("FT_Load_Glyph")),
        kerning(ft.Get<decltype(FT_Get_Kerning)>("FT_Get_Kerning")) {}
  bool complete() const {
    return init && done && new_face && done_face && char_index && load_glyph && kerning;
  }
  decltype(FT_Init_FreeType)* init;
  decltype(FT_Done_FreeType)* done;
  decltype(FT_New_Face)* new_face;
  decltype(FT_Done_Face)* done_face;
  decltype(FT_Get_Char_Index)* char_index;
  decltype(FT_Load_Glyph)* load_glyph;
  decltype(FT_Get_Kerning)* kerning;
};

// The fontconfig functions the match and the rule need.
struct FontConfig {
  explicit FontConfig(const Loaded& fc)
      : current(fc.Get<decltype(FcConfigGetCurrent)>("FcConfigGetCurrent")),
        parse_name(fc.Get<decltype(FcNameParse)>("FcNameParse")),
        add_double(fc.Get<decltype(FcPatternAddDouble)>("FcPatternAddDouble")),
        substitute(fc.Get<decltype(FcConfigSubstitute)>("FcConfigSubstitute")),
        default_substitute(fc.Get<decltype(FcDefaultSubstitute)>("FcDefaultSubstitute")),
        match(fc.Get<decltype(FcFontMatch)>("FcFontMatch")),
        get_string(fc.Get<decltype(FcPatternGetString)>("FcPatternGetString")),
        get_integer(fc.Get<decltype(FcPatternGetInteger)>("FcPatternGetInteger")),
        destroy(fc.Get<decltype(FcPatternDestroy)>("FcPatternDestroy")),
        load_rules(
            fc.Get<decltype(FcConfigParseAndLoadFromMemory)>("FcConfigParseAndLoadFromMemory")) {}
  bool complete() const {
    return current && parse_name && add_double && substitute && default_substitute && match &&
           get_string && get_integer && destroy && load_rules;
  }
  decltype(FcConfigGetCurrent)* current;
  decltype(FcNameParse)* parse_name;
  decltype(FcPatternAddDouble)* add_double;
  decltype(FcConfigSubstitute)* substitute;
  decltype(FcDefaultSubstitute)* default_substitute;
  decltype(FcFontMatch)* match;
  decltype(FcPatternGetString)* get_string;
  decltype(FcPatternGetInteger)* get_integer;
  decltype(FcPatternDestroy)* destroy;
  decltype(FcConfigParseAndLoadFromMemory)* load_rules;
};

// The caption's advance in ems of the face in `file`, kerning included; 0 when it cannot be read.
double CaptionEms(const FreeType& ft, std::string_view caption, const char* file, int index) {
  FT_Library library = nullptr;
  if (ft.init(&library) != 0) return 0.0;
  FT_Face face = nullptr;
  double ems = 0.0;
  if (ft.new_face(library, file, index, &face) == 0) {
    double units = 0.0;
    FT_UInt previous = 0;
    // The caption is ASCII: one byte, one character.
    for (const char c : caption) {
      const FT_UInt glyph = ft.char_index(face, static_cast<unsigned char>(c));
      if (ft.load_glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) {
        units = 0.0;
        break;
      }
      units += static_cast<double>(face->glyph->advance.x);
      FT_Vector kerning{};
      if (previous != 0 && ft.kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kerning) == 0) {
        units += static_cast<double>(kerning.x);
      }
      previous = glyph;
    }
    if (face->units_per_EM > 0) ems = units / face->units_per_EM;
    ft.done_face(face);
  }
  ft.done(library);
  return ems;
}

}  // namespace

void FitCaptionFont(std::string_view caption, int room) {
  const Loaded fc_library("libfontconfig.so.1");
  const Loaded ft_library("libfreetype.so.6");
  if (!fc_library || !ft_library) return;
  const FontConfig fc(fc_library);
  const FreeType ft(ft_library);
  if (!fc.complete() || !ft.complete()) return;
  FcConfig* config = fc.current();
  // The plugin's font as the rule below leaves it but for the size: its condensed face, where the
  // family has one, lets the caption keep a larger size.
  FcPattern* pattern = fc.parse_name(reinterpret_cast<const FcChar8*>("sans:bold:condensed"));
  if (config == nullptr || pattern == nullptr) return;
  fc.add_double(pattern, FC_PIXEL_SIZE, kPluginPixels);
  fc.substitute(config, pattern, FcMatchPattern);
  fc.default_substitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = fc.match(config, pattern, &result);
  fc.destroy(pattern);
  if (font == nullptr) return;
  FcChar8* file = nullptr;
  int index = 0;
  double ems = 0.0;
  if (fc.get_string(font, FC_FILE, 0, &file) == FcResultMatch &&
      fc.get_integer(font, FC_INDEX, 0, &index) == FcResultMatch) {
    ems = CaptionEms(ft, caption, reinterpret_cast<const char*>(file), index);
  }
  fc.destroy(font);
  if (ems <= 0.0) return;
  const double pixels = static_cast<double>(room) * kMargin / ems;
  if (pixels >= kPluginPixels) return;
  // Only the plugin's font: bold at 14 points. The rule comes after every rule of the system and
  // the user, so its size is the one that counts. The size is written with digits alone, whatever
  // the locale's decimal point.
  const int hundredths = static_cast<int>(pixels * 100.0);
  char rule[768];
  std::snprintf(rule, sizeof rule,
                "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
                "<fontconfig><match target=\"pattern\">"
                "<test name=\"weight\" compare=\"more_eq\"><const>bold</const></test>"
                "<test name=\"size\" compare=\"more\"><double>13.5</double></test>"
                "<test name=\"size\" compare=\"less\"><double>14.5</double></test>"
                "<edit name=\"width\" mode=\"assign\"><const>condensed</const></edit>"
                "<edit name=\"pixelsize\" mode=\"assign\"><double>%d.%02d</double></edit>"
                "</match></fontconfig>",
                hundredths / 100, hundredths % 100);
  fc.load_rules(config, reinterpret_cast<const FcChar8*>(rule), FcFalse);
}

}  // namespace orvinade::wayland
