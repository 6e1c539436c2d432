/*
 * Keeps the highlighting settings and passes their changes to listeners, then cuts rows into
 * tokens under those settings. A scan begins with NewData, which loads a row and the state at its
 * start; each NextToken then skips blanks and lets one handler, picked by unit, by carried token
 * kind or by open bracket pair, move m_p past the token. Handlers share m_p, m_token and
 * m_bracketIndex, so a test that succeeds has often moved m_p already. LastTokenBracket runs this
 * same scan to work out what the following row must start with. Fountains need Init before use,
 * since the notify list and colours are made there.
 */
#include "editor/fountain.h"
#include "editor/charclass.h"

#include <atomic>

namespace qv {

// ---- colours and brackets --------------------------------------------------------------

void TFountainColor::SetVisible(bool v)
{
    SetField(m_visible, v);
}
void TFountainColor::SetBkColor(TColor v)
{
    SetField(m_bkColor, v);
}
void TFountainColor::SetColor(TColor v)
{
    SetField(m_color, v);
}
void TFountainColor::SetStyle(TFontStyles v)
{
    SetField(m_style, v);
}
void TFountainColor::Assign(const TFountainColor& src)
{
    m_visible = src.m_visible;
    m_bkColor = src.m_bkColor;
    m_color = src.m_color;
    m_style = src.m_style;
    Changed();
}

// The item's colour reports straight to the owner's change event, while the bracket strings report
// through m_owner. With a null owner neither is connected.
TFountainBracketItem::TFountainBracketItem(TFountainBracketCollection* owner) : m_owner(owner)
{
    if (owner)
        m_itemColor.OnChange = owner->ChangedProcEvent();
}

void TFountainBracketItem::SetLeftBracket(const QString& s)
{
    if (m_left != s) {
        m_left = s;
        if (m_owner)
            m_owner->Changed();
    }
}
void TFountainBracketItem::SetRightBracket(const QString& s)
{
    if (m_right != s) {
        m_right = s;
        if (m_owner)
            m_owner->Changed();
    }
}
// The strings are written past their setters, so the one notification comes from the colour's
// Assign, when both brackets are already in place. m_owner is left alone: the item stays in its
// own collection.
void TFountainBracketItem::Assign(const TFountainBracketItem& src)
{
    m_left = src.m_left;
    m_right = src.m_right;
    m_itemColor.Assign(src.m_itemColor);
}

TFountainBracketItem* TFountainBracketCollection::Add()
{
    // Tested before anything is added, so a full collection is unchanged when the exception
    // leaves.
    if (Count() >= MaxItems)
        throw Exception(QStringLiteral("TFountainBracketCollection\r\nYou can not add item over ")
                        + QString::number(MaxItems));
    m_items.push_back(std::make_unique<TFountainBracketItem>(this));
    Changed();
    // Items are held by pointer, so this address survives later Add calls, but not Clear or
    // Assign, which destroy the items.
    return m_items.back().get();
}

void TFountainBracketCollection::Clear()
{
    m_items.clear();
    Changed();
}

void TFountainBracketCollection::Assign(const TFountainBracketCollection& src)
{
    // Without this test, assigning a collection to itself would clear the items it is about to
    // copy.
    if (&src == this)
        return;
    // Add and the item's Assign each raise a change for every pair copied, hence the update block
    // around the whole replacement.
    BeginUpdate();
    m_items.clear();
    for (const auto& item : src.m_items)
        Add()->Assign(*item);
    EndUpdate();
}

// ---- reserved words ----------------------------------------------------------------------

QString TReservedWordSet::Fold(QStringView s) { return s.toString().toCaseFolded(); }

// Both containers are rebuilt from the same sorted list, so they hold the same words: m_sorted for
// listing, m_folded for look-up by case-folded key.
void TReservedWordSet::Assign(const QStringList& words)
{
    TSortedStringList sorted;
    sorted.Assign(words);
    m_sorted = sorted.Strings();
    m_folded.clear();
    for (const QString& w : m_sorted)
        m_folded.insert(Fold(w));
}

bool TReservedWordSet::Contains(QStringView word) const
{
    if (m_folded.isEmpty())
        return false;
    return m_folded.contains(Fold(word));
}

// ---- fountain ----------------------------------------------------------------------------

TFountain::TFountain() = default;
TFountain::~TFountain() = default;

// The order matters. The notify list comes first because brackets, colours and SetReserveWordList
// all use it, and the brackets must exist before InitBracketItems fills them. The steps are
// virtual, so a call from the base constructor would miss the descendants' overrides.
void TFountain::Init()
{
    InitComponent();
    m_notifyEventList = std::make_unique<TNotifyEventList>(this);
    m_brackets = CreateBrackets();
    InitBracketItems();
    InitReserveWordList();
    CreateFountainColors();
}

// Connects the new colour to the notify list, so it can only be called once Init has made that
// list. A descendant's extra colours need the same connection for their changes to reach the
// listeners.
std::unique_ptr<TFountainColor> TFountain::CreateFountainColor()
{
    auto c = std::make_unique<TFountainColor>();
    c->OnChange = m_notifyEventList->ChangedProcEvent();
    return c;
}

void TFountain::CreateFountainColors() { m_reserve = CreateFountainColor(); }

std::unique_ptr<TFountainBracketCollection> TFountain::CreateBrackets()
{
    auto b = std::make_unique<TFountainBracketCollection>(this);
    b->OnChange = m_notifyEventList->ChangedProcEvent();
    return b;
}

void TFountain::SetReserveWordList(const QStringList& words)
{
    m_reserveWords.Assign(words);
    m_notifyEventList->ChangedProc(this);
}

// A descendant with more colours has to add them here, or HasItalicFontStyle will not see their
// styles. Null entries are allowed, as the caller skips them.
void TFountain::CollectColors(std::vector<const TFountainColor*>& out) const
{
    for (int i = 0; i < m_brackets->Count(); ++i)
        out.push_back(&m_brackets->GetBracketItem(i)->ItemColor());
    out.push_back(m_reserve.get());
}

bool TFountain::HasItalicFontStyle() const
{
    std::vector<const TFountainColor*> colors;
    CollectColors(colors);
    for (const TFountainColor* c : colors)
        if (c && (c->Style() & fsItalic))
            return true;
    return false;
}

// ---- parser ------------------------------------------------------------------------------

namespace {
inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsWordUnit(char16_t c)
{
    return IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
inline bool IsHexDigit(char16_t c)
{
    return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
// The set includes '@' and '.', so one run over it covers a whole address; IsMail checks
// separately that both occur in the right order.
bool IsMailChar(char16_t c)
{
    if (IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    switch (c) {
    case u'!': case u'$': case u'%': case u'&': case u'*': case u',': case u'-': case u'.':
    case u'/': case u';': case u'=': case u'?': case u'@': case u'^': case u'_': case u'~':
        return true;
    default:
        return false;
    }
}
bool IsUrlChar(char16_t c)
{
    if (IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    switch (c) {
    case u'#': case u'%': case u'&': case u'+': case u'-': case u'.': case u'/': case u':':
    case u'=': case u'?': case u'_': case u'~':
        return true;
    default:
        return false;
    }
}
} // namespace

TFountainParser::TFountainParser(const TFountain* fountain) : m_fountain(fountain)
{
    if (!fountain)
        throw Exception(QStringLiteral("TFountainParser.Create need instance of TFountain"));
    InitMethodTable();
}

TFountainParser::TFountainParser(TablesOnly) { InitMethodTable(); }

// Fills two tables: m_methodTable picks a handler by the unit at m_p, m_tokenMethodTable by the
// kind of a token carried over from the previous row. Slots not set below stay with SymbolProc.
// Descendants replace single entries with SetHandler and SetTokenHandler.
void TFountainParser::InitMethodTable()
{
    for (int i = 0; i < 256; ++i) {
        m_methodTable[i] = &TFountainParser::SymbolProc;
        m_tokenMethodTable[i] = &TFountainParser::SymbolProc;
    }
    // A NUL inside the text is an ordinary symbol; the row end is found by position.
    m_methodTable[0] = &TFountainParser::NullProc;
    m_methodTable[9] = &TFountainParser::TabProc;
    m_methodTable[10] = &TFountainParser::LFProc;
    m_methodTable[13] = &TFountainParser::CRProc;
    for (int c = '0'; c <= '9'; ++c)
        m_methodTable[c] = &TFountainParser::NumberProc;
    for (int c = 'A'; c <= 'Z'; ++c)
        m_methodTable[c] = &TFountainParser::AnkProc;
    for (int c = 'a'; c <= 'z'; ++c)
        m_methodTable[c] = &TFountainParser::AnkProc;
    m_methodTable[int('_')] = &TFountainParser::AnkProc;
    // CallUnitHandler maps every unit from 255 up to this slot, so U+00FF and all units above it
    // arrive here, while 128 to 254 remain symbols.
    m_methodTable[255] = &TFountainParser::WideCharProc;

    m_tokenMethodTable[tok::toInteger] = &TFountainParser::NumberProc;
    m_tokenMethodTable[tok::toFloat] = &TFountainParser::NumberProc;
    m_tokenMethodTable[tok::toBracket] = &TFountainParser::BracketProc;
    m_tokenMethodTable[tok::toComment] = &TFountainParser::CommentProc;
    m_tokenMethodTable[tok::toReserve] = &TFountainParser::ReserveWordProc;
    m_tokenMethodTable[tok::toAnk] = &TFountainParser::AnkProc;
    m_tokenMethodTable[tok::toWideChar] = &TFountainParser::WideCharContinueProc;
    for (int k = 14; k <= 17; ++k)
        m_tokenMethodTable[k] = &TFountainParser::WideCharProc;
    m_tokenMethodTable[tok::toUrl] = &TFountainParser::UrlProc;
    m_tokenMethodTable[tok::toMail] = &TFountainParser::MailProc;
    m_tokenMethodTable[tok::toHex] = &TFountainParser::HexProc;
    m_tokenMethodTable[tok::toSingleQuotation] = &TFountainParser::SingleQuotationProc;
    m_tokenMethodTable[tok::toDoubleQuotation] = &TFountainParser::DoubleQuotationProc;
}

namespace {
std::atomic<long> g_unitsGiven{0};
}

long TFountainParser::UnitsGiven() { return g_unitsGiven.load(); }

// Only pointers into the text are kept, so the caller's text must stay alive and unchanged until
// the scan of it is over.
void TFountainParser::NewData(QStringView s, const TRowAttributeData& data)
{
    g_unitsGiven += long(s.size());
    m_buffer = s.utf16();
    // A null view has no address; pointing at a static unit gives m_end equal to m_buffer, and the
    // first NextToken returns toEof.
    if (!m_buffer) {
        static const char16_t empty = 0;
        m_buffer = &empty;
    }
    m_end = m_buffer + s.size();
    m_sourcePtr = m_tokenPtr = m_p = m_buffer;
    // -2 means that no bracket token has been met in this text, as distinct from -1, which in
    // m_bracketIndex means outside any pair.
    m_drawBracketIndex = -2;
    m_token = tok::toEof;
    m_rowAttribute = data.RowAttribute;
    m_prevRowAttribute = data.PrevRowAttribute;
    m_bracketIndex = data.BracketIndex;
    m_elementIndex = data.ElementIndex;
    m_wrappedByte = data.WrappedByte;
    m_remain = data.Remain;
    m_startToken = data.StartToken;
    m_prevToken = data.PrevToken;
    m_dataStr = data.DataStr;
}

// An empty string does not match, and the length is compared first so that nothing past m_end is
// read. The comparison is case-sensitive.
bool TFountainParser::MatchAt(const char16_t* p, QStringView s) const
{
    if (s.isEmpty() || m_end - p < s.size())
        return false;
    return QStringView(p, s.size()) == s;
}

// Tab is left out because it is a token of its own, and NUL because it counts as a symbol. The
// range does include CR and LF.
void TFountainParser::SkipBlanks()
{
    while (m_sourcePtr < m_end && *m_sourcePtr >= 1 && *m_sourcePtr <= 32 && *m_sourcePtr != 9)
        ++m_sourcePtr;
}

// A carried token takes precedence over an open pair, and an open pair over ordinary scanning:
// with m_bracketIndex at 2 and no start token, the text goes directly to BracketProc and is not
// tested for other tokens.
char16_t TFountainParser::NextToken()
{
    SkipBlanks();
    m_p = m_tokenPtr = m_sourcePtr;
    // Recorded before StartTokenProc clears m_startToken, since QuoteProc and IsReserveWord still
    // need to know that this token began on an earlier row.
    m_isStartToken = m_startToken != 0;
    if (AtEnd(m_p)) {
        m_token = tok::toEof;
    } else if (m_startToken != 0) {
        StartTokenProc();
    } else if (m_bracketIndex < 0) {
        ScanToken();
    } else {
        BracketProc();
    }
    // Handlers that step two units at a time can land one past the end; TokenLength and the next
    // call rely on m_sourcePtr staying within the text.
    if (m_p > m_end)
        m_p = m_end;
    m_sourcePtr = m_p;
    return m_token;
}

// With a positive m_wrappedByte the token's remaining length is already known: a value of 3 gives
// the next 3 units the carried kind without looking at them. With 0 the handler for the kind finds
// the end itself.
void TFountainParser::StartTokenProc()
{
    if (m_wrappedByte <= 0) {
        (this->*m_tokenMethodTable[m_startToken >= 255 ? 255 : m_startToken])();
    } else {
        m_token = m_startToken;
        m_p = std::min(m_p + m_wrappedByte, m_end);
        // A bracket carried by count is the tail of a right bracket split by the row end. Its
        // units are still drawn as the pair, and after them the scan is outside it.
        if (m_token == tok::toBracket) {
            m_drawBracketIndex = m_bracketIndex;
            m_bracketIndex = -1;
        }
    }
    // Cleared even when the handler took no units, so the next call scans normally from the same
    // place.
    m_startToken = 0;
    m_wrappedByte = 0;
}

// Brackets are tried first, so a left bracket wins over any token its first unit could start.
// IsBracket has then moved m_p past it, and BracketProc searches for the right bracket from there.
void TFountainParser::ScanToken()
{
    if (m_bracketIndex == -1 && IsBracket())
        BracketProc();
    else
        CallUnitHandler();
}

// On success this also opens the pair and passes its left bracket. The first match in collection
// order wins, so where one left bracket begins another, the longer must come earlier: "(*" is not
// found if "(" stands before it.
bool TFountainParser::IsBracket()
{
    if (!m_fountain)
        return false;
    const TFountainBracketCollection& b = m_fountain->Brackets();
    for (int i = 0; i < b.Count(); ++i) {
        const QString& left = b.GetBracketItem(i)->LeftBracket();
        if (!left.isEmpty() && MatchAt(m_p, left)) {
            m_bracketIndex = i;
            m_p += left.size();
            return true;
        }
    }
    return false;
}

void TFountainParser::BracketProc()
{
    // The stored index can be out of range when pairs have been removed since the state was saved.
    // The scan of the row then ends, with the index left as it was.
    if (!m_fountain || m_bracketIndex < 0 || m_bracketIndex >= m_fountain->Brackets().Count()
        || m_fountain->Brackets().GetBracketItem(m_bracketIndex)->RightBracket().isEmpty()) {
        m_token = tok::toEof;
        return;
    }
    m_token = tok::toBracket;
    // Kept separately because m_bracketIndex falls back to -1 once the right bracket is found,
    // while the token still has to be matched to its pair.
    m_drawBracketIndex = m_bracketIndex;
    const QString& right = m_fountain->Brackets().GetBracketItem(m_bracketIndex)->RightBracket();
    const char16_t first = right.at(0).unicode();
    while (m_p < m_end) {
        const char16_t c = *m_p;
        // Leaving with m_bracketIndex still set is what keeps the pair open into the next row;
        // running out of text does the same.
        if (c == u'\n' || c == u'\r')
            return;
        if (c == first && MatchAt(m_p, right)) {
            m_p += right.size();
            m_bracketIndex = -1;
            return;
        }
        // A unit accepted by IsLeadByte is passed together with its follower, so no right bracket
        // is looked for at the follower.
        m_p += IsLeadByte(c) ? 2 : 1;
    }
}

bool TFountainParser::IsMail()
{
    const char16_t c = Ch(m_p);
    if (AtEnd(m_p) || !IsMailChar(c) || c == u'@')
        return false;
    bool at = false;
    for (const char16_t* p = m_p; p < m_end && IsMailChar(*p); ++p) {
        if (*p == u'@')
            at = true;
        else if (at && *p == u'.') {
            m_p = p + 1;
            return true;
        }
    }
    return false;
}

void TFountainParser::MailProc()
{
    m_token = tok::toMail;
    while (m_p < m_end && IsMailChar(*m_p))
        ++m_p;
}

// The first unit narrows the candidates to two at most, and only lower-case prefixes match. On
// success m_p stands after the prefix, ready for UrlProc.
bool TFountainParser::IsUrl()
{
    static const QString ftp = QStringLiteral("ftp:"), http = QStringLiteral("http:"),
                         https = QStringLiteral("https:"), www = QStringLiteral("www.");
    const QString* cands[2] = {nullptr, nullptr};
    switch (Ch(m_p)) {
    case u'f': cands[0] = &ftp; break;
    case u'h': cands[0] = &http; cands[1] = &https; break;
    case u'w': cands[0] = &www; break;
    default: return false;
    }
    for (const QString* c : cands) {
        if (c && MatchAt(m_p, *c)) {
            m_p += c->size();
            return true;
        }
    }
    return false;
}

void TFountainParser::UrlProc()
{
    m_token = tok::toUrl;
    while (m_p < m_end && IsUrlChar(*m_p))
        ++m_p;
}

// The unit handler measures the word and sets its own kind, so toReserve has to be written after
// it.
void TFountainParser::ReserveWordProc()
{
    CallUnitHandler();
    m_token = tok::toReserve;
}

void TFountainParser::NullProc()
{
    // Only reached for a NUL inside the text: an ordinary one-unit symbol.
    m_token = tok::toSymbol;
    if (m_p < m_end)
        ++m_p;
}

void TFountainParser::TabProc()
{
    m_token = tok::toTab;
    ++m_p;
}

// The break is consumed but reported as toEof, which stops a caller that loops until that kind.
void TFountainParser::LFProc()
{
    m_token = tok::toEof;
    ++m_p;
}

void TFountainParser::CRProc()
{
    m_token = tok::toEof;
    ++m_p;
    if (Ch(m_p) == u'\n')
        ++m_p;
}

void TFountainParser::CommentProc()
{
    m_token = tok::toComment;
    while (m_p < m_end && *m_p != u'\n' && *m_p != u'\r')
        ++m_p;
}

void TFountainParser::HexProc()
{
    m_token = tok::toHex;
    while (m_p < m_end && IsHexDigit(*m_p))
        ++m_p;
}

// Takes digits, then an optional fraction and exponent: "12" is an integer, "1.5e-3" and "1.e5"
// are floats. No sign is accepted in front of the number.
void TFountainParser::NumberProc()
{
    m_token = tok::toInteger;
    auto digits = [this] {
        while (m_p < m_end && IsDigit(*m_p))
            ++m_p;
    };
    auto exponent = [&] {
        // The E belongs to the number even when no digit follows, so "2e" is one float token of
        // two units.
        ++m_p; // the E
        if (Ch(m_p) == u'+' || Ch(m_p) == u'-') {
            ++m_p;
            digits();
        } else {
            digits();
        }
    };
    digits();
    if (Ch(m_p) == u'.' && !AtEnd(m_p)) {
        m_token = tok::toFloat;
        ++m_p;
        const char16_t c = Ch(m_p);
        if (!AtEnd(m_p) && IsDigit(c)) {
            digits();
            if (Ch(m_p) == u'E' || Ch(m_p) == u'e')
                exponent();
        } else if (c == u'E' || c == u'e') {
            exponent();
        } else {
            --m_p; // the dot is not part of the number
        }
    } else if (Ch(m_p) == u'E' || Ch(m_p) == u'e') {
        m_token = tok::toFloat;
        exponent();
    }
}

// A word is a run of ASCII letters, digits and underscores plus the combining characters after it.
// With one combining character between "ab" and "c", the token is "ab" and that character, and "c"
// starts the next.
void TFountainParser::AnkProc()
{
    m_token = tok::toAnk;
    bool combined = false;
    while (m_p < m_end) {
        const char16_t c = *m_p;
        if (IsWordUnit(c)) {
            if (combined)
                break;
            ++m_p;
            continue;
        }
        char32_t cp = c;
        int len = 1;
        if (IsHighSurrogate(c) && m_p + 1 < m_end && IsLowSurrogate(m_p[1])) {
            // Joins the ten low bits of each half: DB40 DD00 gives 0x340 << 10 | 0x100 = 0xD0100,
            // and adding 0x10000 makes U+E0100. An unpaired half is tested as it stands.
            cp = (char32_t(c & 0x3FF) << 10 | (m_p[1] & 0x3FF)) + 0x10000;
            len = 2;
        }
        if (!IsCombiningChar(cp))
            break;
        combined = true;
        m_p += len;
    }
}

// Takes two units or none. When it takes none the token is empty, and the next NextToken scans the
// same place by the ordinary rules.
void TFountainParser::WideCharContinueProc()
{
    m_token = tok::toWideChar;
    const char16_t c = Ch(m_p);
    if (AtEnd(m_p))
        return;
    if (c == 0x81 || (c >= 0x84 && c <= 0x87)) {
        m_p = std::min(m_p + 2, m_end);
        return;
    }
    if (c == 0x30FB && m_p + 1 < m_end) {
        const char16_t d = m_p[1];
        if ((d >= 0x97 && d <= 0xF0) || (d >= 0x40 && d <= 0x4E) || (d >= 0x59 && d <= 0x5F)
            || (d >= 0x7A && d <= 0x80) || (d >= 0x9B && d <= 0x9E) || (d >= 0xF2 && d <= 0xFF))
            m_p += 2;
    }
}

void TFountainParser::WideCharProc()
{
    m_token = tok::toWideChar;
    // Taken without a test because U+00FF also leads here, and the loop below, which starts at
    // 0x100, would not move past it.
    if (m_p < m_end)
        ++m_p;
    while (m_p < m_end && *m_p >= 0x100)
        ++m_p;
}

void TFountainParser::SymbolProc()
{
    m_token = tok::toSymbol;
    if (m_p < m_end && *m_p != u'\n' && *m_p != u'\r')
        ++m_p;
}

void TFountainParser::QuoteProc(char16_t quote)
{
    // On a carried row the opening quote is on an earlier row, so a quote at the front is handled
    // by the loop as a closing or doubled one.
    if (!m_isStartToken && Ch(m_p) == quote)
        ++m_p;
    while (m_p < m_end) {
        const char16_t c = *m_p;
        if (c == u'\n' || c == u'\r')
            return;
        if (c == quote) {
            ++m_p;
            // A doubled quote is content, not an end: 'it''s' is scanned as one token of seven
            // units.
            if (Ch(m_p) == quote && !AtEnd(m_p)) {
                ++m_p;
                continue;
            }
            return;
        }
        m_p += IsLeadByte(c) ? 2 : 1;
    }
}

void TFountainParser::SingleQuotationProc()
{
    m_token = tok::toSingleQuotation;
    QuoteProc(u'\'');
}

void TFountainParser::DoubleQuotationProc()
{
    m_token = tok::toDoubleQuotation;
    QuoteProc(u'"');
}

bool TFountainParser::InWrappedTokenSet(char16_t kind) const
{
    return kind == tok::toComment || kind == tok::toSingleQuotation || kind == tok::toDoubleQuotation;
}

bool TFountainParser::IsReserveWord()
{
    // The rest of a carried token is only part of a word, so looking it up could match a word that
    // is not there.
    if (m_isStartToken || m_token == tok::toEof || m_token == tok::toBracket || m_token == tok::toComment)
        return false;
    if (!m_fountain)
        return false;
    const TReservedWordSet& words = m_fountain->ReserveWordList();
    if (words.IsEmpty())
        return false;
    static const QString phraseMark = QStringLiteral("QVSTS");
    // The first sorted word decides for the whole list: if it contains the mark, look-ups use the
    // mark followed by the packed text around the token instead of the token alone.
    if (words.Words().first().contains(phraseMark))
        return words.Contains(QString(phraseMark + TokenStringStatsPack()));
    return words.Contains(TokenView());
}

bool TFountainParser::IsReserveWordToken(char16_t& token)
{
    if (IsReserveWord()) {
        token = tok::toReserve;
        return true;
    }
    return false;
}

// Extends the token at both ends. Forward it accepts the joining characters and single spaces
// between them; backward it takes everything to the start of the text or the last NUL. For the
// token "GO" in "x = GO TO" the result is the whole text, but in "GO  TO" the two spaces stop it
// after "GO".
QString TFountainParser::TokenStringStatsPack() const
{
    auto joins = [](char16_t c) {
        return c == u'(' || c == u')' || c == u'-' || (c >= u'1' && c <= u'9') || (c >= u'A' && c <= u'Z')
            || (c >= u'a' && c <= u'z');
    };
    const char16_t* e = m_sourcePtr;
    while (e < m_end) {
        if (joins(*e)) {
            ++e;
        } else if (*e == u' ' && e + 1 < m_end && joins(e[1])) {
            e += 2;
        } else {
            break;
        }
    }
    const char16_t* s = m_tokenPtr;
    while (s > m_buffer && s[-1] != 0)
        --s;
    return QString(reinterpret_cast<const QChar*>(s), e - s);
}

// These defaults mean "no quick scan": callers then have to parse rows in full, and 0 from
// QuickOpenAt lets them skip none.
bool TFountainParser::QuickRowEnd(QStringView, int&) { return false; }
int TFountainParser::QuickStep(QStringView, qsizetype&, qsizetype&, int&) { return -1; }
qsizetype TFountainParser::QuickOpenAt(QStringView) const { return 0; }
qsizetype TFountainParser::QuickOpenAt(QLatin1StringView) const { return 0; }

void TFountainParser::LastTokenBracket(int index, const TRowStrings& strings, TRowAttributeData& data)
{
    // A token that runs to the line end needs no scan. It carries on only while the row is
    // wrapped, and a real line end drops it.
    if (InEolTokenSet(data.StartToken)) {
        if (data.RowAttribute != raWrapped)
            data.StartToken = 0;
        data.WrappedByte = 0;
        return;
    }
    QStringView row = strings.RowView(index);
    const int n = int(row.size());
    bool blank = true;
    for (QChar c : row) {
        if (c != u' ') {
            blank = false;
            break;
        }
    }
    // An empty row or one of spaces alone passes the state on untouched, including an open pair.
    if (blank)
        return;
    QStringView s = row;
    // A token cut by wrapping can only be recognised whole, so the next row is joined on. The
    // joined text lives in a member because the scanner keeps pointers into it.
    const bool lookAhead = data.RowAttribute == raWrapped && index + 1 < strings.Count();
    if (lookAhead) {
        m_own.resize(0);
        m_own.append(row);
        m_own.append(strings.RowView(index + 1));
        s = m_own;
    }
    int b = data.BracketIndex;
    int e0 = data.ElementIndex;
    char16_t k = 0;
    NewData(s, data);
    while (NextToken() != tok::toEof) {
        k = m_token;
        data.BracketIndex = m_bracketIndex;
        if (k == tok::toBracket)
            b = m_drawBracketIndex;
        e0 = m_elementIndex;
        // The bracket state above is copied before this test and so includes a token crossing the
        // row end; ElementIndex and PrevToken below are stored only for tokens that end within the
        // row.
        if (SourcePos() + TokenLength() > n)
            break;
        data.ElementIndex = m_elementIndex;
        data.PrevToken = m_prevToken;
    }
    data.WrappedByte = 0;
    data.StartToken = 0;
    const int p = SourcePos();
    const int e = p + TokenLength();
    // The last token lies entirely in the next row, so a pair it may have opened is not part of
    // this row's end state.
    if (m_token != tok::toEof && p >= n) {
        data.BracketIndex = -1;
        return;
    }
    if (p >= n || e <= n)
        return;
    // The last token straddles the row end.
    data.ElementIndex = e0;
    if (k == tok::toBracket) {
        // The pair was closed in the joined row, yet at this row's end it is still open, so its
        // index is put back.
        if (data.BracketIndex == -1) {
            data.BracketIndex = b;
            if (m_fountain && b >= 0 && b < m_fountain->Brackets().Count()
                && m_fountain->Brackets().GetBracketItem(b)->RightBracket().size() > e - n) {
                data.StartToken = tok::toBracket;
                data.WrappedByte = e - n;
            }
        }
        return;
    }
    // Must be decided here, while the whole word is in view; the next row sees only its tail.
    IsReserveWordToken(k);
    data.StartToken = k;
    if (!InWrappedTokenSet(k)) {
        // If the token fills the joined text and the line wraps again, its full length is unknown.
        // WrappedByte then stays 0 and the handler for the kind continues on the next row.
        // Otherwise the rest is counted: a token from 8 to 13 with n = 10 leaves 3.
        const bool continuesFurther = e >= int(s.size()) && index + 1 < strings.Count()
            && strings.GetRows(index + 1) == raWrapped;
        if (!continuesFurther)
            data.WrappedByte = e - n;
    }
}

} // namespace qv
