#include "settings/settings.h"

#include "settings/number_text.h"

#include "settings/text_pieces.h"

#ifdef _WIN32
#include "settings/ini_file.h"
#else
#include <ini.h>

#include <cctype>
#include <map>
#endif

#include <cstdint>

namespace {

const char* const kSection = "GENRL";

// Integer reading, saturated to the 32-bit range; the default when the text holds no number.
int32_t readSettingInt(const std::string& text, int32_t fallback)
{
    int64_t v = 0;
    if (!readIntegerText(text.c_str(), &v))
        return fallback;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// Real reading; the 32-bit default is widened and the result narrowed.
float readSettingFloat(const std::string& text, float fallback)
{
    double v = double(fallback);
    readRealText(text.c_str(), &v);
    return float(v);
}

template <SettingKind K> struct SettingReading;

template <> struct SettingReading<SettingKind::Flag> {
    static bool read(const std::string& text, bool fallback) { return readSettingInt(text, fallback ? 1 : 0) != 0; }
};

template <> struct SettingReading<SettingKind::Integer> {
    static int32_t read(const std::string& text, int32_t fallback) { return readSettingInt(text, fallback); }
};

template <> struct SettingReading<SettingKind::LodLevel> {
    static int32_t read(const std::string& text, int32_t fallback)
    {
        uint32_t lod = uint32_t(readSettingInt(text, fallback));
        return lod > 3u ? 3 : int32_t(lod);
    }
};

template <> struct SettingReading<SettingKind::LowByte> {
    static uint8_t read(const std::string& text, uint8_t fallback)
    {
        return uint8_t(uint32_t(readSettingInt(text, fallback)) & 0xFFu);
    }
};

template <> struct SettingReading<SettingKind::Real> {
    static float read(const std::string& text, float fallback) { return readSettingFloat(text, fallback); }
};

#ifndef _WIN32
std::string iniKey(const char* section, const char* name)
{
    std::string key = std::string(section) + "=" + name;
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

int keepIniValue(void* user, const char* section, const char* name, const char* value)
{
    std::string& joined = (*static_cast<std::map<std::string, std::string>*>(user))[iniKey(section, name)];
    if (!joined.empty())
        joined += "\n";
    joined += value ? value : "";
    return 1;
}
#endif

} // namespace

void readSettings(const SettingsText& textOf, Settings* out)
{
    const Settings d = defaultSettings();
#define VELOURAN_SETTING_READ(member, key, kind, value) \
    out->member = SettingReading<SettingKind::kind>::read(textOf(key), d.member);
    VELOURAN_SETTINGS(VELOURAN_SETTING_READ)
#undef VELOURAN_SETTING_READ
}

void readSettingsText(const std::string& text, Settings* out)
{
    // Both readers take the file's bytes as they are (POSIX has no text mode), so a CR before LF is part of the
    // line end and a Ctrl-Z byte is an ordinary character on every system.
#ifdef _WIN32
    IniFile reader = IniFile::fromText(text);
    readSettings([&](const char* key) { return reader.get(kSection, key); }, out);
#else
    // inih parses the text read as from the file; its values are kept as its INIReader keeps them: by
    // "section=name" in lower case, a repeated key's values joined by line breaks.
    std::map<std::string, std::string> values;
    TextPieces pieces(text);
    ini_parse_stream(TextPieces::readForIni, &pieces, keepIniValue, &values);
    readSettings(
        [&](const char* key) {
            auto found = values.find(iniKey(kSection, key));
            return found == values.end() ? std::string() : found->second;
        },
        out);
#endif
}

SmallFileRead loadSettingsFromFile(const char* path, Settings* out)
{
    std::string text;
    SmallFileRead read = readSmallRegularFile(path, kMaxConfigFileBytes, &text);
    readSettingsText(text, out); // empty unless read: the defaults
    return read;
}
