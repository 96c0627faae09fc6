#include "settings/col_rules.h"

#include "common/namehash.h"
#include "settings/text_pieces.h"

#include <cstdio>
#include <cstring>

namespace {

// Lines are read in pieces of at most 1023 characters; each piece is handled as a line of its own.
const int kLinePieceSize = 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool startsWith(const char* line, const char* keyword)
{
    return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

// Reads the first run of non-blank characters at or after p; false when only blanks follow.
bool readToken(const char* p, std::string* token)
{
    while (*p && isBlank(*p))
        ++p;
    const char* start = p;
    while (*p && !isBlank(*p))
        ++p;
    if (p == start)
        return false;
    token->assign(start, size_t(p - start));
    return true;
}

// Unsigned decimal number like "%u": leading blanks, an optional sign (minus wraps modulo 2^32), digits.
bool readUnsigned(const char* p, uint32_t* value)
{
    while (*p && isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v * 10u + uint32_t(*p - '0');
    *value = negative ? 0u - v : v;
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hexadecimal number like "%X": an optional sign, an optional 0x/0X prefix, at least one hex digit.
// Digits beyond 32 bits keep the low 32 bits. False when no digit is present.
bool readHex(const char* p, uint32_t* value)
{
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0)
        p += 2;
    if (hexDigit(*p) < 0)
        return false;
    uint32_t v = 0;
    for (int d; (d = hexDigit(*p)) >= 0; ++p)
        v = (v << 4) | uint32_t(d);
    *value = negative ? 0u - v : v;
    return true;
}

// Parses the filter text that follows "texture:"; false when no token follows.
bool parseTextureFilter(const char* text, ColTextureFilter* filter)
{
    std::string first;
    if (!readToken(text, &first))
        return false;
    filter->base.clear();
    filter->plusList.clear();
    filter->minusList.clear();
    if (first[0] != '+' && first[0] != '-')
        filter->base = first;
    // Every '+' or '-' anywhere in the text, including inside tokens, starts a list entry.
    for (const char* q = text; *q; ++q) {
        if (*q != '+' && *q != '-')
            continue;
        std::string entry;
        if (!readToken(q + 1, &entry))
            break;
        if (*q == '+')
            filter->plusList.push_back(entry);
        else
            filter->minusList.push_back(entry);
    }
    return true;
}

// Parses the text after "shader:" into an entry; false when the line gives no entry.
bool parseShaderEntry(const char* text, ColShaderEntry* entry)
{
    std::string token;
    if (!readToken(text, &token))
        return false;
    if (token.size() >= 2 && token[0] == '0' && token[1] == 'x') {
        uint32_t hash = 0;
        if (!readHex(token.c_str() + 2, &hash))
            return false;
        entry->nameHash = hash;
        entry->prefixedHash = hash;
    } else {
        entry->nameHash = NameHash(token.c_str());
        std::string prefixed = "gta_" + token;
        entry->prefixedHash = NameHash(prefixed.c_str());
    }
    entry->hasTextureFilter = false;
    const char* filterText = std::strstr(text, "texture:");
    if (filterText)
        entry->hasTextureFilter = parseTextureFilter(filterText + std::strlen("texture:"), &entry->filter);
    if (!entry->hasTextureFilter)
        entry->filter = ColTextureFilter();
    return true;
}

} // namespace

void readColMaterialRulesText(const std::string& text, ColMaterialRules* out)
{
    *out = ColMaterialRules();
    out->skip.material = 0;
    // The file's bytes as they are on every system: a CR before LF reads as the blank it is, a Ctrl-Z byte as an
    // ordinary one.
    TextPieces pieces(text);

    // The rule that receives the entries of the open block; null at top level. Rules are only appended
    // at top level, so the pointer stays valid while the block is open.
    ColMaterialRule* block = nullptr;
    char line[kLinePieceSize];
    while (pieces.next(line, sizeof(line))) {
        if (!block) {
            if (startsWith(line, "skip")) {
                block = &out->skip;
            } else if (startsWith(line, "material:")) {
                uint32_t material = 0;
                if (readUnsigned(line + std::strlen("material:"), &material)) {
                    ColMaterialRule rule;
                    rule.material = material;
                    out->rules.push_back(rule);
                    block = &out->rules.back();
                }
            }
            continue;
        }
        if (startsWith(line, "end")) {
            block = nullptr;
        } else if (startsWith(line, "shader:")) {
            ColShaderEntry entry;
            if (parseShaderEntry(line + std::strlen("shader:"), &entry))
                block->shaders.push_back(entry);
        } else if (startsWith(line, "texture:")) {
            ColTextureFilter filter;
            if (parseTextureFilter(line + std::strlen("texture:"), &filter))
                block->textures.push_back(filter);
        }
    }
}

SmallFileRead loadColMaterialRulesFromFile(const char* path, ColMaterialRules* out)
{
    std::string text;
    SmallFileRead read = readSmallRegularFile(path, kMaxConfigFileBytes, &text);
    readColMaterialRulesText(text, out); // empty unless read: no rules
    return read;
}

bool filterMatches(const ColTextureFilter& filter, const char* textureName)
{
    if (!textureName || !textureName[0])
        return false;
    if (!filter.base.empty() && !std::strstr(textureName, filter.base.c_str()))
        return false;
    for (const std::string& s : filter.plusList)
        if (std::strstr(textureName, s.c_str()))
            return false;
    for (const std::string& s : filter.minusList)
        if (std::strstr(textureName, s.c_str()))
            return false;
    return !filter.base.empty();
}

bool ruleMatches(const ColMaterialRule& rule, uint32_t shaderHash, const char* textureName)
{
    for (const ColShaderEntry& e : rule.shaders) {
        if (shaderHash != e.nameHash && shaderHash != e.prefixedHash)
            continue;
        if (!e.hasTextureFilter || filterMatches(e.filter, textureName))
            return true;
    }
    for (const ColTextureFilter& f : rule.textures)
        if (filterMatches(f, textureName))
            return true;
    return false;
}

uint32_t findColMaterial(const ColMaterialRules& rules, uint32_t shaderHash, const char* textureName)
{
    for (const ColMaterialRule& rule : rules.rules)
        if (ruleMatches(rule, shaderHash, textureName))
            return rule.material;
    return 0;
}

bool isCollisionSkipped(const ColMaterialRules& rules, uint32_t shaderHash, const char* textureName)
{
    return ruleMatches(rules.skip, shaderHash, textureName);
}
