# Turns a text as typed (UTF-8) into the text that GMT typesets as that text, for titles and
# labels drawn by defslice-map with PS_CHAR_ENCODING=ISOLatin1+:
#   - characters of Latin-1 (é, °, ±, µ, ...) become GMT's octal codes (\351, \260, ...);
#   - Greek letters are taken from the Symbol font with GMT's @~ switch (@~a@~ is alpha);
#   - @, \ and + are written so that GMT does not read them as escapes or modifiers (@@, \134,
#     \053);
#   - other characters, which the encoding does not have, become ?; a byte that does not start
#     a UTF-8 sequence is taken as Latin-1 (a file name written in that encoding).
# The text is ENVIRON["DEFSLICE_MAP_TEXT"] (not a -v assignment, which would process its
# backslashes); the result is written without a newline. Run under LC_ALL=C.

function octal(code) { return sprintf("\\%03o", code) }

# The letter of the Symbol font for a Greek code point, or "" when there is none.
function symbol_letter(code) {
  if (code >= 913 && code <= 937) return substr("ABGDEZHQIKLMNXOPR STUFCYW", code - 912, 1)
  if (code >= 945 && code <= 969) return substr("abgdezhqiklmnxoprVstufcyw", code - 944, 1)
  if (code == 977) return "J"
  if (code == 981) return "j"
  if (code == 982) return "v"
  return ""
}

function typeset(code,    letter) {
  if (code == 64) return "@@"
  if (code == 92) return "\\134"
  if (code == 43) return "\\053"
  if (code < 32 || code == 127) return "?"
  if (code < 128) return sprintf("%c", code)
  if (code >= 160 && code <= 255) return octal(code)
  letter = symbol_letter(code)
  if (letter != "" && letter != " ") return "@~" letter "@~"
  return "?"
}

BEGIN {
  for (i = 1; i < 256; i++) byte[sprintf("%c", i)] = i
  text = ENVIRON["DEFSLICE_MAP_TEXT"]
  n = length(text)
  out = ""
  i = 1
  while (i <= n) {
    b = byte[substr(text, i, 1)]
    # The length of a UTF-8 sequence from its first byte, and the bits it gives.
    if (b >= 194 && b <= 223) { len = 2; code = b - 192 }
    else if (b >= 224 && b <= 239) { len = 3; code = b - 224 }
    else if (b >= 240 && b <= 244) { len = 4; code = b - 240 }
    else len = 1
    if (len > 1) {
      for (k = 1; k < len; k++) {
        c = byte[substr(text, i + k, 1)]
        if (c < 128 || c > 191) { len = 1; break }
        code = code * 64 + (c - 128)
      }
    }
    if (len == 1) code = b
    out = out typeset(code)
    i += len
  }
  printf "%s", out
}
