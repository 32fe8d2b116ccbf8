// The model generator: the field, the number texts and the writer of the model bytes.

#include "model_generator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace defslice::make_model {
namespace {

// ---------------------------------------------------------------------------------------------
// Random numbers

struct splitmix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, n), n >= 1 (the tiny modulo bias does not matter here).
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  bool one_in(std::uint32_t n) { return below(n) == 0; }
};

std::uint64_t mix_seed(std::uint64_t seed, std::uint64_t salt) {
  splitmix64 g{seed ^ (salt * 0xD1B54A32D192ED03ULL)};
  g.next();
  return g.next();
}

// ---------------------------------------------------------------------------------------------
// Elementary functions from IEEE basic operations only (bit-identical on every conforming
// platform; the build never contracts a*b+c).

// e^x for x <= 0 (Gaussian weights); relative error near 1e-16. Below e^-50 the weights
// no longer matter for values written with four decimals and are taken as zero.
double exp_nonpositive(double x) {
  if (x < -50.0) return 0.0;
  constexpr double inv_ln2 = 1.4426950408889634;
  constexpr double ln2_hi = 6.93147180369123816490e-01;
  constexpr double ln2_lo = 1.90821492927058770002e-10;
  const double k = std::nearbyint(x * inv_ln2);
  const double r = (x - k * ln2_hi) - k * ln2_lo;  // |r| <= 0.35
  double p = 1.0 / 6227020800.0;                   // 1/13!
  constexpr std::array<double, 13> inv_fact = {
      1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0,
      1.0 / 120.0,       1.0 / 24.0,       1.0 / 6.0,       1.0 / 2.0,      1.0,           1.0};
  for (double c : inv_fact) p = p * r + c;
  // p * 2^k with k in [-73, 0]: the power of two built from its bits, exactly.
  const std::uint64_t bits = static_cast<std::uint64_t>(1023 + static_cast<int>(k)) << 52;
  double scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return p * scale;
}

// Sine and cosine of an angle given in degrees.
void sin_cos_degrees(double degrees, double& s, double& c) {
  constexpr double rad_per_deg = 0.017453292519943295;
  const double q = std::nearbyint(degrees / 90.0);
  const double r = (degrees - q * 90.0) * rad_per_deg;  // |r| <= pi/4
  const double r2 = r * r;
  double sp = 0.0, cp = 0.0;
  // Taylor series to r^17 and r^18: far below binary64 resolution on [-pi/4, pi/4].
  double term_s = r, term_c = 1.0;
  for (int n = 1; n <= 9; ++n) {
    sp = sp + term_s;
    cp = cp + term_c;
    term_s = -term_s * r2 / static_cast<double>((2 * n) * (2 * n + 1));
    term_c = -term_c * r2 / static_cast<double>((2 * n - 1) * (2 * n));
  }
  long quadrant = static_cast<long>(q) % 4;
  if (quadrant < 0) quadrant += 4;
  switch (quadrant) {
    case 0:
      s = sp;
      c = cp;
      break;
    case 1:
      s = cp;
      c = -sp;
      break;
    case 2:
      s = -sp;
      c = -cp;
      break;
    default:
      s = -cp;
      c = sp;
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The deformation field

struct unit_vector {
  double x, y, z;
};

unit_vector from_lat_lon(double lat, double lon) {
  double slat, clat, slon, clon;
  sin_cos_degrees(lat, slat, clat);
  sin_cos_degrees(lon, slon, clon);
  return {clat * clon, clat * slon, slat};
}

// One ice load: a Gaussian depression with a ring-shaped peripheral bulge, in chord distance
// on the unit sphere, growing with time as 0.04 + 0.96 * tau * (a + (1 - a) * tau).
struct ice_load {
  unit_vector centre;
  double amplitude;     // metres at full load, negative
  double inv_two_s2;    // 1 / (2 sigma^2), sigma as a chord length
  double bulge;         // metres, positive
  double bulge_radius;  // chord length
  double inv_two_w2;
  double shape;  // a in the growth law
};

struct field_model {
  std::vector<ice_load> loads;
  std::array<double, 4> global{};  // long-wavelength term: z, P2(z), x, y*z (metres)
};

field_model make_field(std::uint64_t seed) {
  splitmix64 g{mix_seed(seed, 1)};
  field_model f;
  const std::uint32_t count = 4 + g.below(4);
  for (std::uint32_t k = 0; k < count; ++k) {
    ice_load l{};
    const double hemisphere = g.below(3) == 0 ? -1.0 : 1.0;
    const double lat = hemisphere * (45.0 + 40.0 * g.uniform());
    const double lon = 360.0 * g.uniform();
    l.centre = from_lat_lon(lat, lon);
    const double sigma = (6.0 + 14.0 * g.uniform()) * 0.017453292519943295;
    l.amplitude = -(60.0 + 340.0 * g.uniform());
    l.inv_two_s2 = 1.0 / (2.0 * sigma * sigma);
    l.bulge = -l.amplitude * (0.04 + 0.08 * g.uniform());
    l.bulge_radius = 2.3 * sigma;
    const double w = 0.9 * sigma;
    l.inv_two_w2 = 1.0 / (2.0 * w * w);
    l.shape = g.uniform();
    f.loads.push_back(l);
  }
  for (double& c : f.global) c = 6.0 * g.uniform() - 3.0;
  return f;
}

// Growth of a term with time t (thousands of years): 0.04 at 0, 1 at 21 and older.
double growth(double t_ka, double shape) {
  const double tau = std::clamp(t_ka, 0.0, 21.0) / 21.0;
  return 0.04 + 0.96 * (tau * (shape + (1.0 - shape) * tau));
}

// ---------------------------------------------------------------------------------------------
// Number texts

// A number as the model reader sees it: sign, significant digits and decimal exponent
// (value = digits * 10^exponent). Writing the same digits and exponent in any spelling gives
// the reader the same binary value, so the plain and the messy model read alike.
struct decimal_number {
  bool negative = false;
  char digits[24] = {};
  int count = 0;  // 0 for zero
  int exponent = 0;
};

char* put_uint(char* p, std::uint64_t v) { return std::to_chars(p, p + 24, v).ptr; }

char* put_int(char* p, long v) { return std::to_chars(p, p + 24, v).ptr; }

// Value rounded to n / 10^4 (halves away from zero), written like C's "%.4f" (without a sign
// for zero). Values stay far below 2^52 / 10^4.
std::int64_t fixed4_units(double v) {
  const double t = v * 1e4;
  return static_cast<std::int64_t>(t < 0.0 ? t - 0.5 : t + 0.5);
}

constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> a{};
  for (int k = 0; k < 100; ++k) {
    a[2 * k] = static_cast<char>('0' + k / 10);
    a[2 * k + 1] = static_cast<char>('0' + k % 10);
  }
  return a;
}();

char* put_fixed4(char* p, std::int64_t n) {
  std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  if (n < 0) *p++ = '-';
  const std::uint64_t whole = m / 10000;
  if (whole < 10) {
    *p++ = static_cast<char>('0' + whole);
  } else if (whole < 100) {
    std::memcpy(p, &digit_pairs[2 * whole], 2);
    p += 2;
  } else {
    p = put_uint(p, whole);
  }
  *p++ = '.';
  const unsigned frac = static_cast<unsigned>(m % 10000);
  std::memcpy(p, &digit_pairs[2 * (frac / 100)], 2);
  std::memcpy(p + 2, &digit_pairs[2 * (frac % 100)], 2);
  return p + 4;
}

// Value with five significant digits in exponent form, e.g. "1.2345E-03".
char* put_exponent5(char* p, double v) {
  char* end = std::to_chars(p, p + 32, v, std::chars_format::scientific, 4).ptr;
  for (char* q = p; q != end; ++q)
    if (*q == 'e') *q = 'E';
  return end;
}

decimal_number decimal_from_fixed4(std::int64_t n) {
  decimal_number d;
  d.negative = n < 0;
  std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  if (m != 0) d.count = static_cast<int>(put_uint(d.digits, m) - d.digits);
  d.exponent = -4;
  return d;
}

// Parses a text written by put_exponent5 ("-1.2345E-03").
decimal_number decimal_from_exponent_text(std::string_view text) {
  decimal_number d;
  std::size_t i = 0;
  if (text[i] == '-') {
    d.negative = true;
    ++i;
  }
  int fraction = 0;
  bool after_point = false;
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      after_point = true;
      continue;
    }
    if (d.count != 0 || text[i] != '0') d.digits[d.count++] = text[i];
    if (after_point) ++fraction;
  }
  int x = 0;
  std::from_chars(text.data() + i + 1 + (text[i + 1] == '+'), text.data() + text.size(), x);
  d.exponent = x - fraction;
  return d;
}

// Writes a decimal number in one of several equivalent spellings (style chosen by the caller).
char* put_decimal(char* p, const decimal_number& d, std::uint32_t style) {
  if (d.count == 0) {
    static constexpr std::array<std::string_view, 6> zeros = {"0.0", "0", ".0", "0.", "0e0", "0.0000"};
    const std::string_view z = zeros[style % zeros.size()];
    std::memcpy(p, z.data(), z.size());
    return p + z.size();
  }
  static constexpr std::array<char, 6> letters = {'E', 'e', 'D', 'd', 'Q', 'q'};
  // Fixed notation of a positive exponent would need trailing zeros, which change the
  // digit string: use an exponent form then.
  if (style % 4 == 0 && d.exponent > 0) ++style;
  if (d.negative)
    *p++ = '-';
  else if (style % 5 == 0)
    *p++ = '+';
  const int n = d.count;
  switch (style % 4) {
    case 0: {  // fixed notation: digits with the point placed by the exponent
      const int int_digits = n + d.exponent;
      if (d.exponent == 0) {
        std::memcpy(p, d.digits, n);
        p += n;
        *p++ = '.';
      } else if (int_digits > 0) {
        std::memcpy(p, d.digits, int_digits);
        p += int_digits;
        *p++ = '.';
        std::memcpy(p, d.digits + int_digits, n - int_digits);
        p += n - int_digits;
      } else {
        if (style % 3 != 0) *p++ = '0';  // "0.0012" or ".0012"
        *p++ = '.';
        for (int k = 0; k < -int_digits; ++k) *p++ = '0';
        std::memcpy(p, d.digits, n);
        p += n;
      }
      return p;
    }
    case 1: {  // one digit before the point, exponent with a letter
      *p++ = d.digits[0];
      *p++ = '.';
      std::memcpy(p, d.digits + 1, n - 1);
      p += n - 1;
      *p++ = letters[style / 4 % letters.size()];
      const int x = d.exponent + n - 1;
      if (x >= 0 && style % 3 == 0) *p++ = '+';
      if (x < 0) *p++ = '-';
      const int ax = x < 0 ? -x : x;
      if (ax < 10 && style % 2 == 0) *p++ = '0';
      return put_int(p, ax);
    }
    case 2: {  // integer mantissa and an exponent
      std::memcpy(p, d.digits, n);
      p += n;
      *p++ = letters[style / 4 % letters.size()];
      return put_int(p, d.exponent);
    }
    default: {  // one digit before the point, exponent as a bare sign and digits
      *p++ = d.digits[0];
      *p++ = '.';
      std::memcpy(p, d.digits + 1, n - 1);
      p += n - 1;
      const int x = d.exponent + n - 1;
      *p++ = x < 0 ? '-' : '+';
      return put_int(p, x < 0 ? -x : x);
    }
  }
}

bool same_decimal(const decimal_number& a, const decimal_number& b) {
  if (a.count == 0 || b.count == 0) return a.count == b.count;
  return a.negative == b.negative && a.count == b.count && a.exponent == b.exponent &&
         std::memcmp(a.digits, b.digits, a.count) == 0;
}

// Shortest text that reads back as the same binary32, always with a point or an exponent.
std::string real_text(double v) {
  char buf[48];
  char* end = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)).ptr;
  std::string s(buf, end);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// ---------------------------------------------------------------------------------------------
// Output

class block_writer {
 public:
  explicit block_writer(std::FILE* f) : file_(f), buffer_(std::size_t{8} << 20) {}
  // Makes room for at least n more bytes and returns where to write them.
  char* reserve(std::size_t n) {
    if (used_ + n > buffer_.size()) {
      flush();
      if (n > buffer_.size()) buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }
  void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void write(std::string_view s) {
    char* p = reserve(s.size());
    std::memcpy(p, s.data(), s.size());
    commit(p + s.size());
  }
  void flush() {
    if (used_ != 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) fail();
    used_ = 0;
  }
  void finish() {
    flush();
    if (std::fflush(file_) != 0) fail();
  }

 private:
  [[noreturn]] static void fail() { throw std::system_error(errno, std::generic_category()); }
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Geometry of the header and the grid records.
struct geometry {
  long long nlat, nlon;
  double lat_first, lat_step, lon_shift, lon_step;
  double lat(long long i) const { return lat_first - static_cast<double>(i) * lat_step; }
  double lon(long long j) const { return static_cast<double>(j) * lon_step - lon_shift; }
};

// v rounded to binary32, as the model reader will hold it. Through a volatile: GCC 12 at -O2
// was seen to drop the float round trip when it vectorised neighbouring assignments.
double to_binary32(double v) {
  volatile float f = static_cast<float>(v);
  return f;
}

geometry make_geometry(const model_description& o) {
  geometry g{};
  g.nlat = o.nlat;
  g.nlon = o.nlon;
  g.lat_first = 90.0;
  g.lat_step = o.nlat >= 2 ? 180.0 / static_cast<double>(o.nlat - 1) : 0.0;
  g.lon_shift = o.lon_shift;
  g.lon_step = o.nlon >= 1 ? 360.0 / static_cast<double>(o.nlon) : 0.0;
  // The reader keeps binary32 values; use those for the coordinates written per point.
  g.lat_step = to_binary32(g.lat_step);
  g.lon_step = to_binary32(g.lon_step);
  g.lon_shift = to_binary32(g.lon_shift);
  return g;
}

std::vector<std::string> header_values(const model_description& o, const geometry& g) {
  const double lat_last = g.lat(g.nlat > 0 ? g.nlat - 1 : 0);
  const double lon_last = g.lon(g.nlon > 0 ? g.nlon - 1 : 0);
  return {std::to_string(o.times_hundredths.size()),
          real_text(g.lat_first),
          real_text(g.lon_shift),
          real_text(lat_last),
          real_text(lon_last),
          real_text(g.lat_step),
          real_text(g.lon_step),
          std::to_string(o.nlat),
          std::to_string(o.nlon)};
}

// Time value in hundredths as text with two decimals ("21.00", "-1.50"), without padding.
std::string time_text(long h) {
  const long a = h < 0 ? -h : h;
  char frac[3] = {static_cast<char>('0' + a % 100 / 10), static_cast<char>('0' + a % 10), 0};
  return (h < 0 ? "-" : "") + std::to_string(a / 100) + "." + frac;
}

// The values of one grid point, before they are written.
struct point_values {
  // For each of levels + 2 items: fixed4 units, or an exponent text when is_exponent is set.
  std::vector<std::int64_t> fixed;
  std::vector<std::array<char, 16>> exponent_text;
  std::vector<unsigned char> is_exponent;
  std::vector<unsigned char> length;  // of exponent_text
};

class model_writer {
 public:
  model_writer(const model_description& o, block_writer& out)
      : o_(o), geo_(make_geometry(o)), field_(make_field(o.seed)), out_(out), messy_rng_{mix_seed(o.seed, 2)} {
    const std::size_t nt = o.times_hundredths.size();
    const std::size_t nl = field_.loads.size();
    load_growth_.resize(nt * nl);
    global_growth_.resize(nt);
    first_same_.resize(nt);
    for (std::size_t t = 0; t < nt; ++t) {
      const double t_ka = static_cast<double>(o.times_hundredths[t]) / 100.0;
      for (std::size_t k = 0; k < nl; ++k) load_growth_[t * nl + k] = growth(t_ka, field_.loads[k].shape);
      global_growth_[t] = growth(t_ka, 1.0);
      // Levels at the same effective time (21 thousand years and older, or repeated
      // entries) hold the same values, noise included.
      const double eff = std::clamp(t_ka, 0.0, 21.0);
      first_same_[t] = t;
      for (std::size_t u = 0; u < t; ++u) {
        if (std::clamp(static_cast<double>(o.times_hundredths[u]) / 100.0, 0.0, 21.0) == eff) {
          first_same_[t] = u;
          break;
        }
      }
    }
    values_.fixed.resize(nt + 2);
    values_.exponent_text.resize(nt + 2);
    values_.is_exponent.resize(nt + 2);
    values_.length.resize(nt + 2);
    load_weight_.resize(nl);
    // Bound of one point's text: the longest token is about 24 bytes, a separator and a
    // repeat prefix add at most 16, a split and blank lines a few more.
    point_bound_ = (nt + 2) * 48 + 256;
  }

  void write_all() {
    write_header();
    write_time_table();
    std::vector<std::array<double, 2>> lon_sin_cos(static_cast<std::size_t>(geo_.nlon));
    for (long long j = 0; j < geo_.nlon; ++j) sin_cos_degrees(geo_.lon(j), lon_sin_cos[j][0], lon_sin_cos[j][1]);
    for (long long i = 0; i < geo_.nlat; ++i) {
      double slat, clat;
      sin_cos_degrees(geo_.lat(i), slat, clat);
      for (long long j = 0; j < geo_.nlon; ++j) {
        const auto [slon, clon] = lon_sin_cos[static_cast<std::size_t>(j)];
        compute_point(
            static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(geo_.nlon) + static_cast<std::uint64_t>(j),
            {clat * clon, clat * slon, slat}, i, j);
        if (o_.messy)
          write_point_messy(i == geo_.nlat - 1 && j == geo_.nlon - 1);
        else
          write_point_plain();
      }
    }
  }

 private:
  const char* eol() const { return o_.messy ? "\r\n" : "\n"; }

  void write_header() {
    const std::vector<std::string> h = header_values(o_, geo_);
    std::string text;
    if (!o_.messy) {
      for (std::size_t k = 0; k < h.size(); ++k) text += (k ? " " : "") + h[k];
      text += eol();
    } else {
      // Three records: "levels, lat_first lon_shift", four reals, then nlat and nlon.
      text = h[0] + ",\t" + h[1] + " " + h[2] + "\r\n" + h[3] + ", " + h[4] + "\t" + h[5] + " " + h[6] + " ,\r\n" +
             "  " + h[7] + "\t" + h[8] + " \r\n";
    }
    out_.write(text);
  }

  void write_time_table() {
    const std::size_t nt = o_.times_hundredths.size();
    std::string record;
    if (nt == 0) {
      out_.write(eol());  // the table read consumes one record even when empty
      return;
    }
    for (std::size_t t = 0; t < nt; ++t) {
      const long h = o_.times_hundredths[t];
      const std::string plain = time_text(h);
      std::string field = std::string(6 - plain.size(), ' ') + plain;
      if (o_.messy) {
        switch (messy_rng_.below(4)) {
          case 1: {  // implied decimals: the digits read as hundredths
            const std::string digits = std::to_string(h);
            field = std::string(6 - digits.size(), ' ') + digits;
            break;
          }
          case 2:  // left-justified: blanks in a field are ignored
            field = plain + std::string(6 - plain.size(), ' ');
            break;
          case 3:  // ended early by a comma
            if (plain.size() <= 5) field = plain + ",";
            break;
          default: break;
        }
      }
      record += field;
      if ((t + 1) % 10 == 0 || t + 1 == nt) {
        record += eol();
        out_.write(record);
        record.clear();
      }
    }
  }

  void compute_point(std::uint64_t index, unit_vector p, long long i, long long j) {
    splitmix64 rng{mix_seed(o_.seed ^ 0x5851F42D4C957F2DULL, index + 3)};
    const std::size_t nl = field_.loads.size();
    for (std::size_t k = 0; k < nl; ++k) {
      const ice_load& l = field_.loads[k];
      const double dx = p.x - l.centre.x, dy = p.y - l.centre.y, dz = p.z - l.centre.z;
      const double c2 = dx * dx + dy * dy + dz * dz;
      const double c = std::sqrt(c2);
      const double ring = c - l.bulge_radius;
      load_weight_[k] =
          l.amplitude * exp_nonpositive(-c2 * l.inv_two_s2) + l.bulge * exp_nonpositive(-(ring * ring) * l.inv_two_w2);
    }
    const auto& gc = field_.global;
    const double global = gc[0] * p.z + gc[1] * (1.5 * p.z * p.z - 0.5) + gc[2] * p.x + gc[3] * (p.y * p.z);

    set_fixed(0, geo_.lon(j));
    set_fixed(1, geo_.lat(i));
    const std::size_t nt = o_.times_hundredths.size();
    for (std::size_t t = 0; t < nt; ++t) {
      const std::uint64_t noise_bits = rng.next();
      const std::uint64_t form_bits = rng.next();
      const std::size_t item = t + 2;
      if (first_same_[t] != t) {
        copy_item(item, first_same_[t] + 2);
        continue;
      }
      double v = global * global_growth_[t];
      const double* g = &load_growth_[t * nl];
      for (std::size_t k = 0; k < nl; ++k) v = v + load_weight_[k] * g[k];
      v = v + (static_cast<double>(noise_bits >> 11) * 0x1.0p-53 - 0.5) * 0.004;
      const std::int64_t n = fixed4_units(v);
      // Small values, and about one value in 64, in exponent form.
      if (v != 0.0 && ((n > -100 && n < 100) || (form_bits & 63) == 0)) {
        values_.is_exponent[item] = 1;
        char* end = put_exponent5(values_.exponent_text[item].data(), v);
        values_.length[item] = static_cast<unsigned char>(end - values_.exponent_text[item].data());
      } else {
        values_.is_exponent[item] = 0;
        values_.fixed[item] = n;
      }
    }
  }

  void set_fixed(std::size_t item, double v) {
    values_.is_exponent[item] = 0;
    values_.fixed[item] = fixed4_units(v);
  }

  void copy_item(std::size_t to, std::size_t from) {
    values_.is_exponent[to] = values_.is_exponent[from];
    values_.fixed[to] = values_.fixed[from];
    values_.exponent_text[to] = values_.exponent_text[from];
    values_.length[to] = values_.length[from];
  }

  char* put_item(char* p, std::size_t item) const {
    if (!values_.is_exponent[item]) return put_fixed4(p, values_.fixed[item]);
    std::memcpy(p, values_.exponent_text[item].data(), values_.length[item]);
    return p + values_.length[item];
  }

  decimal_number item_decimal(std::size_t item) const {
    if (!values_.is_exponent[item]) return decimal_from_fixed4(values_.fixed[item]);
    return decimal_from_exponent_text(std::string_view(values_.exponent_text[item].data(), values_.length[item]));
  }

  void write_point_plain() {
    char* const start = out_.reserve(point_bound_);
    char* p = start;
    const std::size_t items = o_.times_hundredths.size() + 2;
    for (std::size_t k = 0; k < items; ++k) {
      if (k) *p++ = ' ';
      p = put_item(p, k);
    }
    *p++ = '\n';
    out_.commit(p);
  }

  // One grid point in the messy spelling. Every choice keeps the point one valid read of
  // the same values: never two commas without a value between them (that would be a null),
  // never a comma before the first value, a repeat's value right after its "*".
  void write_point_messy(bool last_point) {
    splitmix64& r = messy_rng_;
    const std::size_t items = o_.times_hundredths.size() + 2;
    // Group the items into tokens: a run of equal values among the time levels may become
    // one or two repeat tokens "r*value".
    tokens_.clear();
    for (std::size_t k = 0; k < items;) {
      decimal_number d = item_decimal(k);
      std::size_t run = 1;
      if (k >= 2)
        while (k + run < items && same_decimal(item_decimal(k + run), d)) ++run;
      if (run >= 2 && !r.one_in(4)) {
        if (run >= 3 && r.one_in(3)) {
          const std::size_t first = 1 + r.below(static_cast<std::uint32_t>(run - 1));
          tokens_.push_back({d, k, first, true});
          tokens_.push_back({d, k + first, run - first, true});
        } else {
          tokens_.push_back({d, k, run, true});
        }
        k += run;
      } else {
        tokens_.push_back({d, k, 1, k >= 2 && r.one_in(50)});
        k += 1;
      }
    }
    char* const start = out_.reserve(point_bound_ + tokens_.size() * 8);
    char* p = start;
    static constexpr std::array<std::string_view, 8> separators = {" ", "  ", "\t", ",", ", ", " ,", "\t,\t", " \t"};
    // A point is split over two records now and then, after a random token.
    const std::size_t split_after =
        (tokens_.size() >= 2 && r.one_in(8)) ? r.below(static_cast<std::uint32_t>(tokens_.size() - 1)) : tokens_.size();
    for (std::size_t t = 0; t < tokens_.size(); ++t) {
      const token& tk = tokens_[t];
      if (tk.repeated) {
        p = put_uint(p, tk.repeat);
        *p++ = '*';
      }
      // Most values keep their plain spelling; some take another one of the same digits.
      if (!r.one_in(6)) {
        p = put_item(p, tk.first_item);
      } else {
        p = put_decimal(p, tk.value, r.below(1u << 16));
      }
      if (t + 1 == tokens_.size()) break;
      if (t == split_after) {
        // End of record: nothing, blanks, or one comma; the next record may then start
        // with blanks, and with a comma only if this one did not end with one.
        static constexpr std::array<std::string_view, 4> tails = {"", ",", " ,", "\t"};
        const std::string_view tail = tails[r.below(4)];
        p = put_text(p, tail);
        p = put_text(p, "\r\n");
        if (r.one_in(4)) p = put_text(p, " \t\r\n");
        static constexpr std::array<std::string_view, 4> heads = {"", " ", "\t", ", "};
        std::string_view head = heads[r.below(4)];
        if (head == ", " && tail.find(',') != std::string_view::npos) head = " ";
        p = put_text(p, head);
      } else {
        p = put_text(p, separators[r.below(separators.size())]);
      }
    }
    // After the last value the rest of the record is skipped: trailing blanks or a comma.
    static constexpr std::array<std::string_view, 5> trailers = {"", "", " ", "\t", " ,"};
    p = put_text(p, trailers[r.below(trailers.size())]);
    if (!last_point || !r.one_in(2)) {  // the last record may lack its line end
      p = put_text(p, "\r\n");
      if (!last_point && r.one_in(10)) p = put_text(p, r.one_in(2) ? "\r\n" : " \t \r\n");
    }
    out_.commit(p);
  }

  static char* put_text(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }

  struct token {
    decimal_number value;
    std::size_t first_item;
    std::size_t repeat;
    bool repeated;
  };

  const model_description& o_;
  geometry geo_;
  field_model field_;
  block_writer& out_;
  splitmix64 messy_rng_;
  std::vector<double> load_growth_;
  std::vector<double> global_growth_;
  std::vector<std::size_t> first_same_;
  std::vector<double> load_weight_;
  point_values values_;
  std::vector<token> tokens_;
  std::size_t point_bound_ = 0;
};

}  // namespace

std::vector<long> default_time_table(long long levels) {
  std::vector<long> table;
  const long n = static_cast<long>(levels);
  for (long k = 0; k < n; ++k) {
    long h;
    if (n >= 22)
      h = 100 * k;  // 0, 1, 2, ... thousand years
    else if (n == 1)
      h = 0;
    else
      h = (2 * 2100 * k + (n - 1)) / (2 * (n - 1));  // 0 .. 21, rounded
    table.push_back(h);
  }
  return table;
}

void write_model(const model_description& model, std::FILE* out) {
  block_writer writer(out);
  model_writer(model, writer).write_all();
  writer.finish();
}

}  // namespace defslice::make_model
