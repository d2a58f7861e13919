/*
 * Fills triangles row by row into a render target. DrawTriangles offers each six-index group to
 * UprightQuad first; when that refuses, it takes a single triangle, narrows every row to a column
 * range with CrossingX and gets texture coordinates and colours from planes built by MakePlane.
 * Both routes then do the same work on the scratch row from Buffer: the shader's span runs, vertex
 * colour is multiplied in, cover scales alpha, and BlendSpan writes to the target. Those steps
 * must keep that order, since each changes what the one before left in the buffer.
 */
#include "engine/render/Triangles.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Blend.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace engine {

// Rectangles that do not overlap give a minimum at or above the maximum, which empty() reports;
// the result is not normalised.
PixelRect PixelRect::Intersect(const PixelRect& o) const {
  return {std::max(xMin, o.xMin), std::max(yMin, o.yMin), std::min(xMax, o.xMax), std::min(yMax, o.yMax)};
}

namespace {

struct P {
  double x, y;
};

// Rounds to the nearest 1/256, so 0.3 becomes 77/256 = 0.30078125. Infinities and NaN pass
// through, so callers test for them afterwards.
double Snap(double v) { return std::round(v * 256.0) / 256.0; }

// The x where an edge crosses the row centre, computed from the endpoints in
// a fixed order so the two triangles sharing the edge get the same value.
double CrossingX(P a, P b, double yc) {
  if (a.y > b.y || (a.y == b.y && a.x > b.x)) std::swap(a, b);
  return a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
}

// Clamps while still a double, because a nearly level edge can cross a row far outside the range
// of int. NaN would survive the clamp and make the cast undefined, so callers reject corners that
// are not finite first.
int Clamp(double v, int lo, int hi) { return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi))); }

// A linear attribute over the screen: f(x, y) = f0 + dx * (x - x0) + dy * (y - y0).
struct Plane {
  double f0 = 0, dx = 0, dy = 0;
  // The point o must be the corner that was p[0] in MakePlane, since f0 is the value there.
  double At(double x, double y, const P& o) const { return f0 + dx * (x - o.x) + dy * (y - o.y); }
};

// Solves for the two slopes from the value differences along the edges leaving p[0]; inverseArea
// is one over the edges' cross product, that is, twice the triangle's area. Corners (0,0), (4,0),
// (0,2) with values 0, 8, 6 have cross product 8, giving dx = 16 / 8 = 2 and dy = 24 / 8 = 3.
Plane MakePlane(const P* p, double f0, double f1, double f2, double inverseArea) {
  double e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y, e2x = p[2].x - p[0].x, e2y = p[2].y - p[0].y;
  double d1 = f1 - f0, d2 = f2 - f0;
  return {f0, (d1 * e2y - d2 * e1y) * inverseArea, (d2 * e1x - d1 * e2x) * inverseArea};
}

// Every span reuses this storage, so one must be blended before the next is filled. It only grows
// and keeps old pixels, so callers must go by their own count and not by its size.
std::vector<Color32>& Buffer(int n) {
  static std::vector<Color32> b;
  if (b.size() < static_cast<std::size_t>(n)) b.resize(static_cast<std::size_t>(n));
  return b;
}

// Built on first use and never deleted, so the reference stays valid even while other statics are
// being destroyed.
Material& PlainMaterial() {
  static Material* m = [] {
    auto* mat = new Material("Sprites/Default");
    mat->set_color(Color::white);
    return mat;
  }();
  return *m;
}

// Evaluates the four planes (r, g, b, a) once at the first pixel centre, then adds a constant step
// per pixel.
void MultiplySpan(Color32* px, int n, const Plane* col, double xc, double yc, const P& o, double step) {
  double c[4], d[4];
  for (int k = 0; k < 4; ++k) {
    c[k] = col[k].At(xc, yc, o);
    d[k] = col[k].dx * step;
  }
  for (int i = 0; i < n; ++i) {
    auto mul = [](std::uint8_t a, double b) {
      // Rounding in the planes and the repeated additions can carry a value slightly past 0 or
      // 255, which would wrap in the narrowing cast without this clamp.
      int bi = static_cast<int>(std::lround(std::clamp(b, 0.0, 255.0)));
      return static_cast<std::uint8_t>((a * bi + 127) / 255);
    };
    px[i].r = mul(px[i].r, c[0]);
    px[i].g = mul(px[i].g, c[1]);
    px[i].b = mul(px[i].b, c[2]);
    px[i].a = mul(px[i].a, c[3]);
    for (int k = 0; k < 4; ++k) c[k] += d[k];
  }
}

// Two triangles (a, b, c) and (c, d, a) making an upright rectangle with
// upright texture coordinates and one colour: drawn row by row as a
// rectangle, covering exactly the pixels the two triangles would.
bool UprightQuad(std::span<const TriangleVertex> v, const int* id, std::size_t nv, double H, double& x0, double& y0,
                 double& x1, double& y1, const TriangleVertex*& lowLeft, const TriangleVertex*& upRight) {
  const int a = id[0], b = id[1], c = id[2];
  // Only the index order a, b, c, c, d, a is recognised; any other pair is left to the general
  // triangle path.
  if (id[3] != c || id[5] != a) return false;
  const int d = id[4];
  for (int k : {a, b, c, d})
    if (k < 0 || static_cast<std::size_t>(k) >= nv) return false;
  const TriangleVertex &A = v[static_cast<std::size_t>(a)], &B = v[static_cast<std::size_t>(b)],
                       &C = v[static_cast<std::size_t>(c)], &D = v[static_cast<std::size_t>(d)];
  // Compares the positions before snapping, and exactly: A and B share the left side, C and D the
  // right, A and D the bottom, B and C the top. A NaN compares unequal and so is refused too.
  if (!(A.position.x == B.position.x && C.position.x == D.position.x && A.position.y == D.position.y &&
        B.position.y == C.position.y))
    return false;
  if (!(A.uv.x == B.uv.x && C.uv.x == D.uv.x && A.uv.y == D.uv.y && B.uv.y == C.uv.y)) return false;
  auto same = [](Color32 p, Color32 q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; };
  if (!same(A.color, B.color) || !same(A.color, C.color) || !same(A.color, D.color)) return false;
  x0 = Snap(A.position.x);
  x1 = Snap(C.position.x);
  y0 = Snap(A.position.y);
  y1 = Snap(C.position.y);
  // Requires A to be the lower-left corner after snapping. Mirrored, rotated or empty rectangles
  // fail here and go through the triangle path, so the caller may divide by x1 - x0 and y1 - y0.
  if (!(x0 < x1 && y0 < y1) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) ||
      std::fabs(x0) > 1e7 || std::fabs(x1) > 1e7 || std::fabs(y0) > 1e7 || std::fabs(y1) > 1e7)
    return false;
  (void)H;
  lowLeft = &A;
  upRight = &C;
  return true;
}

}  // namespace

void DrawTriangles(RenderTexture& target, std::span<const TriangleVertex> vertices, std::span<const int> indices,
                   const TriangleOptions& options) {
  const int W = target.width(), H = target.height();
  if (W <= 0 || H <= 0) return;
  // Rows here are top-down; the clip rectangle comes bottom-up.
  int clipX0 = 0, clipX1 = W, clipY0 = 0, clipY1 = H;
  if (options.clip) {
    clipX0 = std::clamp(options.clipRect.xMin, 0, W);
    clipX1 = std::clamp(options.clipRect.xMax, 0, W);
    // The flip swaps the roles of the limits: with H = 100, yMin = 10 and yMax = 30 become rows 70
    // up to, but not including, 90.
    clipY0 = std::clamp(H - options.clipRect.yMax, 0, H);
    clipY1 = std::clamp(H - options.clipRect.yMin, 0, H);
    if (clipX0 >= clipX1 || clipY0 >= clipY1) return;
  }
  const Material& mat = options.material ? *options.material : PlainMaterial();
  // An empty shader name means the default, and an unregistered one falls back to it; nothing is
  // drawn if the default is missing as well.
  auto shader = ShaderRegistry::Find(mat.shader().empty() ? std::string("Sprites/Default") : mat.shader());
  if (!shader) shader = ShaderRegistry::Find("Sprites/Default");
  if (!shader) return;
  const BlendState blend = shader->BlendFor(mat);
  // Alpha is at most 255, so no pixel could pass a higher cut-off.
  if (blend.cutoff > 255) return;
  const Texture* texture = options.texture;
  // The mask is indexed as row * W + column, so one whose size differs from the target's is
  // ignored and drawing goes on unmasked.
  const std::vector<std::uint8_t>* cover =
      options.cover && options.cover->size() == static_cast<std::size_t>(W) * static_cast<std::size_t>(H) ? options.cover
                                                                                                          : nullptr;

  const std::size_t nv = vertices.size();
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    if (t + 5 < indices.size()) {
      double qx0, qy0, qx1, qy1;
      const TriangleVertex *lowLeft = nullptr, *upRight = nullptr;
      if (UprightQuad(vertices, &indices[t], nv, H, qx0, qy0, qx1, qy1, lowLeft, upRight)) {
        // Columns whose centres lie in [x0, x1); rows (bottom-up) in [y0, y1).
        int col0 = std::max(clipX0, Clamp(std::ceil(qx0 - 0.5), 0, W));
        int col1 = std::min(clipX1, Clamp(std::ceil(qx1 - 0.5), 0, W));
        // Row r has its centre at H - r - 0.5 from the bottom. With H = 100 and qy1 = 20.5, row 79
        // has its centre exactly on the top edge and is left out: floor(79) + 1 = 80.
        int row0 = std::max(clipY0, Clamp(std::floor(H - qy1 - 0.5) + 1, 0, H));
        int row1 = std::min(clipY1, Clamp(std::floor(H - qy0 - 0.5) + 1, 0, H));
        if (col0 < col1 && row0 < row1) {
          const double ds = (upRight->uv.x - lowLeft->uv.x) / (qx1 - qx0);
          // Samples at the centre of the first column left after clipping, so clipping does not
          // shift the texture. A quad from x = 10 to 20 with u from 0 to 1 has ds = 0.1; starting
          // at column 12, s0 is 2.5 * 0.1 = 0.25.
          const double s0 = lowLeft->uv.x + (col0 + 0.5 - qx0) * ds;
          const double dv = (upRight->uv.y - lowLeft->uv.y) / (qy1 - qy0);
          const Color32 colour = lowLeft->color;
          const bool white = colour.r == 255 && colour.g == 255 && colour.b == 255 && colour.a == 255;
          const int count = col1 - col0;
          auto& buf = Buffer(count);
          for (int row = row0; row < row1; ++row) {
            const double yUp = H - (row + 0.5);
            // Height is measured from the bottom to interpolate v, then turned into a coordinate
            // that runs from the top, as the tt plane does below.
            const double tt0 = 1.0 - (lowLeft->uv.y + (yUp - qy0) * dv);
            Color32* dst = target.row(row) + col0;
            ShaderSpan span{mat, texture, target, col0, row, count, SpanCoords{s0, ds, tt0}, dst, buf.data()};
            shader->desc().span(span);
            if (!white) Tint(buf.data(), count, colour);
            if (cover) {
              const std::uint8_t* c = cover->data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(W) + col0;
              // Adding 127 rounds to nearest: cover 255 leaves alpha unchanged and cover 0 clears
              // it.
              for (int i = 0; i < count; ++i)
                buf[static_cast<std::size_t>(i)].a =
                    static_cast<std::uint8_t>((buf[static_cast<std::size_t>(i)].a * c[i] + 127) / 255);
            }
            BlendSpan(blend, buf.data(), dst, count);
          }
        }
        // Together with the loop's own step this passes over all six indices, also when clipping
        // left nothing to draw.
        t += 3;
        continue;
      }
    }
    int id[3] = {indices[t], indices[t + 1], indices[t + 2]};
    if (id[0] < 0 || id[1] < 0 || id[2] < 0 || static_cast<std::size_t>(id[0]) >= nv ||
        static_cast<std::size_t>(id[1]) >= nv || static_cast<std::size_t>(id[2]) >= nv)
      continue;
    const TriangleVertex* v[3] = {&vertices[static_cast<std::size_t>(id[0])], &vertices[static_cast<std::size_t>(id[1])],
                                  &vertices[static_cast<std::size_t>(id[2])]};
    P p[3];
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      // Flips y to top-down here, so all the edge and plane arithmetic below is in row
      // coordinates.
      p[k] = {Snap(v[k]->position.x), Snap(H - static_cast<double>(v[k]->position.y))};
      finite = finite && std::isfinite(p[k].x) && std::isfinite(p[k].y) && std::fabs(p[k].x) < 1e7 &&
               std::fabs(p[k].y) < 1e7;
    }
    if (!finite) continue;
    double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    // Corners that fall on one line after snapping cover nothing, and would make the inverse below
    // infinite.
    if (area == 0.0) continue;
    if (area < 0.0) {
      // Both windings are drawn. Swapping positions and vertices together keeps each attribute
      // with its corner, and the positive area is what lets the edge tests assume which side is
      // inside.
      std::swap(p[1], p[2]);
      std::swap(v[1], v[2]);
      area = -area;
    }
    const double inv = 1.0 / area;
    Plane s = MakePlane(p, v[0]->uv.x, v[1]->uv.x, v[2]->uv.x, inv);
    Plane tt = MakePlane(p, 1.0 - v[0]->uv.y, 1.0 - v[1]->uv.y, 1.0 - v[2]->uv.y, inv);
    const bool flatColour = v[0]->color.r == v[1]->color.r && v[0]->color.r == v[2]->color.r &&
                            v[0]->color.g == v[1]->color.g && v[0]->color.g == v[2]->color.g &&
                            v[0]->color.b == v[1]->color.b && v[0]->color.b == v[2]->color.b &&
                            v[0]->color.a == v[1]->color.a && v[0]->color.a == v[2]->color.a;
    // Left at zero for a flat colour, where one Tint per row replaces the planes.
    Plane col[4];
    if (!flatColour) {
      col[0] = MakePlane(p, v[0]->color.r, v[1]->color.r, v[2]->color.r, inv);
      col[1] = MakePlane(p, v[0]->color.g, v[1]->color.g, v[2]->color.g, inv);
      col[2] = MakePlane(p, v[0]->color.b, v[1]->color.b, v[2]->color.b, inv);
      col[3] = MakePlane(p, v[0]->color.a, v[1]->color.a, v[2]->color.a, inv);
    }
    // A span carries one t for all its pixels, so a whole row can go to the shader at once only if
    // t does not change along x. Rotated or skewed mappings take the pixel-by-pixel branch.
    const bool rowConstantT = std::fabs(tt.dx) < 1e-12;

    double minY = std::min({p[0].y, p[1].y, p[2].y}), maxY = std::max({p[0].y, p[1].y, p[2].y});
    int row0 = std::max(clipY0, Clamp(std::ceil(minY - 0.5), 0, H));
    int row1 = std::min(clipY1, Clamp(std::ceil(maxY - 0.5), 0, H));
    for (int row = row0; row < row1; ++row) {
      const double yc = row + 0.5;
      int x0 = clipX0, x1 = clipX1;
      bool empty = false;
      for (int e = 0; e < 3 && !empty; ++e) {
        P a = p[e], b = p[(e + 1) % 3];
        double A = a.y - b.y;  // inside where A * x + (terms of y) >= 0
        // Antisymmetric ownership: exactly one of two triangles sharing an edge owns it.
        bool owned = A > 0 || (A == 0 && b.x < a.x);
        // A level edge has no crossing, and CrossingX would divide by zero, so it can only keep or
        // reject the row as a whole.
        if (A == 0) {
          double side = (b.x - a.x) * (yc - a.y);
          if (side < 0 || (side == 0 && !owned)) empty = true;
          continue;
        }
        // Column x has its centre at x + 0.5, so taking off 0.5 turns the crossing into a column
        // number.
        double xl = CrossingX(a, b, yc) - 0.5;
        if (A > 0) {  // the inside lies right of the crossing
          // A crossing at 3.5 gives xl = 3, and column 3, whose centre lies on this left edge, is
          // drawn.
          int first = owned ? Clamp(std::ceil(xl), -1, W + 1) : Clamp(std::floor(xl) + 1, -1, W + 1);
          x0 = std::max(x0, first);
        } else {
          // A crossing at 7.5 gives xl = 7 and an end of 7, so column 7, whose centre lies on this
          // right edge, is left out.
          int end = owned ? Clamp(std::floor(xl) + 1, -1, W + 1) : Clamp(std::ceil(xl), -1, W + 1);
          x1 = std::min(x1, end);
        }
      }
      // Both limits started from the clip range and only ever narrowed, so a range that survives
      // lies inside the target.
      if (empty || x0 >= x1) continue;
      const int count = x1 - x0;
      auto& buf = Buffer(count);
      Color32* dst = target.row(row) + x0;
      const double xc = x0 + 0.5;
      if (rowConstantT) {
        ShaderSpan span{mat, texture, target, x0, row, count, SpanCoords{s.At(xc, yc, p[0]), s.dx, tt.At(xc, yc, p[0])},
                        dst, buf.data()};
        shader->desc().span(span);
      } else {
        // Each pixel becomes a span of its own with both coordinates taken from the planes; the s
        // step is 0 as there is no next pixel.
        for (int i = 0; i < count; ++i) {
          double x = xc + i;
          ShaderSpan span{mat, texture, target, x0 + i, row, 1, SpanCoords{s.At(x, yc, p[0]), 0.0, tt.At(x, yc, p[0])},
                          dst + i, buf.data() + i};
          shader->desc().span(span);
        }
      }
      if (flatColour) {
        if (!(v[0]->color.r == 255 && v[0]->color.g == 255 && v[0]->color.b == 255 && v[0]->color.a == 255))
          Tint(buf.data(), count, v[0]->color);
      } else {
        MultiplySpan(buf.data(), count, col, xc, yc, p[0], 1.0);
      }
      if (cover) {
        const std::uint8_t* c = cover->data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(W) + x0;
        for (int i = 0; i < count; ++i) buf[static_cast<std::size_t>(i)].a = static_cast<std::uint8_t>((buf[static_cast<std::size_t>(i)].a * c[i] + 127) / 255);
      }
      BlendSpan(blend, buf.data(), dst, count);
    }
  }
}

}  // namespace engine
