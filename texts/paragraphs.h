// Description paragraphs of the materials and options. Lines are separated by
// CR LF; no paragraph ends with a line break.
#pragma once

#include <string_view>

namespace markcalc::texts {

// Each of these constants is one line with no CR LF inside, so whatever joins them into a
// description adds the breaks; the material headings are in capitals.
inline constexpr std::string_view TextSelfAdhesiveFilm = "САМОКЛЕЮЩАЯСЯ ПЛЕНКА";
inline constexpr std::string_view TextReflectiveFilm = "СВЕТООТРАЖАЮЩАЯ ПЛЕНКА";
// Ends in a colon, as a lead-in to the ways an image goes onto the reflective film.
inline constexpr std::string_view TextReflectiveImage = "Изображение наносится одним из следующих способов:";
inline constexpr std::string_view TextPhotoluminescentFilm = "ФОТОЛЮМИНЕСЦЕНТНАЯ ПЛЕНКА";
// Names the film itself, unlike the reflective lead-in above, which says only that an image is
// applied.
inline constexpr std::string_view TextPhotoluminescentImage =
    "Изображение на фотолюминесцентную пленку наносится одним из следующих способов:";
inline constexpr std::string_view TextColorFilm = "ЦВЕТНАЯ ПЛЕНКА";
inline constexpr std::string_view TextLamination = "ЛАМИНАЦИЯ";
// Gives the thickness with a decimal comma, 0,8мм, where the tag and stencil words of the order
// summary write 0.8.
inline constexpr std::string_view TextPet =
    "ПЭТ - полиэтилентерефталат (полиэфир) - гибкий и прочный на разрыв материал толщиной 0,8мм";
inline constexpr std::string_view TextPetImage =
    "Изображение наносится на белую или прозрачную самоклеющуюся пленку и затем накатывается на поверхность";
// The five PVC headings differ in thickness and in the phrase after the dash; the 0,3, 0,5 and 1
// mm ones put a blank before мм, the 2 and 4 mm ones do not.
inline constexpr std::string_view TextPvcHeading03 = "ПЛАСТИК ПВХ толщиной 0,3 мм - гибкий и прочный на разрыв";
inline constexpr std::string_view TextPvcHeading05 = "ПЛАСТИК ПВХ толщиной 0,5 мм - гибкий и прочный на разрыв";
inline constexpr std::string_view TextPvcHeading1 = "ПЛАСТИК ПВХ толщиной 1 мм - недорогой вариант для небольших размеров";
inline constexpr std::string_view TextPvcHeading2 = "ПЛАСТИК ПВХ толщиной 2мм - достаточно прочный и легкий материал";
inline constexpr std::string_view TextPvcHeading4 = "ПЛАСТИК ПВХ толщиной 4мм - очень прочный и крепкий материал";
// Names no thickness, unlike the headings above, and ends in a colon as a lead-in line.
inline constexpr std::string_view TextPvcBody =
    "Представляет собой вспененный лист из поливинилхлорида, с матовой белой поверхностью:";
// Only the 0.3 mm sheet has an image line of its own among these texts.
inline constexpr std::string_view TextPvc03Image =
    "Изображение на пластик 0,3 мм наносится при помощи прямой печати экосольвентными чернилами";
inline constexpr std::string_view TextGrommet = "ЛЮВЕРС - декоративное отверстие";

}  // namespace markcalc::texts
