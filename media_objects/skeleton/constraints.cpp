// Constraint solvers: IK (one and two bones), transform and path.
//
// A constrained bone without a parent is solved in the skeleton's own frame
// (Bone::ParentFrame), so IK on a root bone, or on a parent that is a root,
// works like IK anywhere else.
#include <algorithm>
#include <cmath>

#include "media_objects/skeleton/float_math.h"
#include "media_objects/skeleton/skeleton.h"

namespace skel {

namespace {

// Adjusts bones that already have a world transform so that they reach for a target, copy its
// transform or follow a path. IK works on the applied local values and recomposes the bones, while
// the transform and path solvers edit the world matrix directly and clear appliedValid. That flag
// links them: an IK solve that finds it cleared derives the local values again first. In the path
// solver, Solve sets the gaps between bones, SamplePath turns them into points on the curve, and
// Solve then moves and turns the bones along these points.
constexpr float kPi = 3.1415927f;
constexpr float kPi2 = 6.2831855f;

float Cos(float r) { return static_cast<float>(std::cos(static_cast<double>(r))); }
float Sin(float r) { return static_cast<float>(std::sin(static_cast<double>(r))); }
float Acos(float v) { return static_cast<float>(std::acos(static_cast<double>(v))); }

// Corrects by one turn at most, so the input must lie within -540 to 540: 270 becomes -90, but 600
// would become 240.
float Wrap180(float r) {
  if (r > 180)
    r -= 360;
  else if (r < -180)
    r += 360;
  return r;
}
float WrapPi(float r) {
  if (r > kPi)
    r -= kPi2;
  else if (r < -kPi)
    r += kPi2;
  return r;
}

// Stands in for 1 / determinant: a parent frame squashed to a line gives 0 instead of infinity,
// which keeps the mapped coordinates finite.
float Inverse(float v) { return v != 0 ? 1 / v : 0.0f; }

// Rotates both axes of the bone in world space, keeping their lengths and the angle between them;
// worldX and worldY stay as they are.
void Turn(Bone& bone, float r) {
  const float cosr = Cos(r), sinr = Sin(r);
  const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
  bone.a = cosr * a - sinr * c;
  bone.b = cosr * b - sinr * d;
  bone.c = sinr * a + cosr * c;
  bone.d = sinr * b + cosr * d;
}

}  // namespace

// ---- IK -------------------------------------------------------------------

void IkSolveOne(Bone& bone, float targetX, float targetY, float alpha) {
  // An earlier constraint may have changed the world matrix directly, leaving the applied values
  // stale.
  if (!bone.appliedValid) bone.DeriveApplied();
  const WorldFrame p = bone.ParentFrame();
  const float id = Inverse(p.a * p.d - p.b * p.c);
  const float x = targetX - p.worldX, y = targetY - p.worldY;
  // The inverse of the parent's matrix brings the target into the parent's frame, measured from
  // the bone's origin.
  const float lx = (x * p.d - y * p.b) * id - bone.ax, ly = (y * p.a - x * p.c) * id - bone.ay;
  float r = Atan2(ly, lx) * kRadDeg - bone.ashearX - bone.arotation;
  // A negative x scale makes the bone point backwards, so it needs another half turn to face the
  // target.
  if (bone.ascaleX < 0) r += 180;
  // Takes the shorter way round. From 170 to -170 degrees the difference -340 becomes 20, so a mix
  // of 0.5 ends at 180 and not at 0.
  r = Wrap180(r);
  bone.ComposeWorld(bone.ax, bone.ay, bone.arotation + r * alpha, bone.ascaleX, bone.ascaleY, bone.ashearX,
                    bone.ashearY);
}

void IkSolveTwo(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, float alpha) {
  // With no mix the parent is left untouched and the child is rebuilt from its own local values,
  // not the applied ones.
  if (alpha == 0) {
    child.ComposeWorld(child.x, child.y, child.rotation, child.scaleX, child.scaleY, child.shearX, child.shearY);
    return;
  }
  if (!parent.appliedValid) parent.DeriveApplied();
  if (!child.appliedValid) child.DeriveApplied();
  const float bend = static_cast<float>(bendDirection);
  const float px = parent.ax, py = parent.ay;
  float psx = parent.ascaleX, psy = parent.ascaleY, csx = child.ascaleX;
  // The solve below assumes positive scales. Mirroring is taken out here and put back at the end:
  // o1 and o2 are half turns in degrees, s2 is the sense of the child's rotation. Both parent
  // scales negative make a plain half turn, so s2 returns to 1; just one negative makes it -1.
  int o1, o2, s2;
  if (psx < 0) {
    psx = -psx;
    o1 = 180;
    s2 = -1;
  } else {
    o1 = 0;
    s2 = 1;
  }
  if (psy < 0) {
    psy = -psy;
    s2 = -s2;
  }
  if (csx < 0) {
    csx = -csx;
    o2 = 180;
  } else {
    o2 = 0;
  }
  const float cx = child.ax;
  float cy, cwx, cwy;
  const bool uniform = std::fabs(psx - psy) <= 0.0001f;
  if (!uniform) {
    // Under uneven parent scale the solve assumes the child sits on the parent's x axis, so its y
    // offset is dropped, also when the child is recomposed.
    cy = 0;
    cwx = parent.a * cx + parent.worldX;
    cwy = parent.c * cx + parent.worldY;
  } else {
    cy = child.ay;
    cwx = parent.a * cx + parent.b * cy + parent.worldX;
    cwy = parent.c * cx + parent.d * cy + parent.worldY;
  }
  const WorldFrame pp = parent.ParentFrame();
  const float id = Inverse(pp.a * pp.d - pp.b * pp.c);
  float x = targetX - pp.worldX, y = targetY - pp.worldY;
  // Target (tx, ty) and child origin (dx, dy) are both put in the frame of the parent's parent,
  // relative to the parent's origin, so l1 is the first segment's length there.
  const float tx = (x * pp.d - y * pp.b) * id - px, ty = (y * pp.a - x * pp.c) * id - py;
  x = cwx - pp.worldX;
  y = cwy - pp.worldY;
  const float dx = (x * pp.d - y * pp.b) * id - px, dy = (y * pp.a - x * pp.c) * id - py;
  const float l1 = Sqrt(dx * dx + dy * dy);
  float l2 = child.data->length * csx;
  float a1, a2;
  if (uniform) {
    l2 *= psx;
    // Law of cosines for the joint angle. With l1 3, l2 4 and a target 5 away it is (25 - 9 - 16)
    // / 24 = 0, a right angle. A target 10 away gives about 3.1, clamped to 1: the chain stretches
    // out straight.
    float cosine = (tx * tx + ty * ty - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (cosine < -1)
      cosine = -1;
    else if (cosine > 1)
      cosine = 1;
    a2 = Acos(cosine) * bend;
    const float a = l1 + l2 * cosine, b = l2 * Sin(a2);
    // (a, b) is the chain's tip when the first segment lies along x. a1 is the target's angle
    // minus the tip's, taken in one Atan2 from their dot and cross products.
    a1 = Atan2(ty * a - tx * b, tx * a + ty * b);
  } else {
    // Uneven scale makes the child's tip move on an ellipse with half axes a and b, centred l1
    // along x. The quadratic finds the x at which this ellipse meets the circle through the
    // target.
    const float a = psx * l2, b = psy * l2;
    const float aa = a * a, bb = b * b, ll = l1 * l1, dd = tx * tx + ty * ty, ta = Atan2(ty, tx);
    const float c0 = bb * ll + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
    const float d = c1 * c1 - 4 * c2 * c0;
    bool solved = false;
    if (d >= 0) {
      float q = Sqrt(d);
      // Giving q the sign of c1 avoids subtracting nearly equal numbers. The roots are then q / c2
      // and c0 / q, and the one nearer zero is used.
      if (c1 < 0) q = -q;
      q = -(c1 + q) / 2;
      const float r0 = q / c2, r1 = c0 / q;
      const float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
      // Beyond the circle's radius there is no real height for this x, so the fallback below takes
      // over.
      if (r * r <= dd) {
        const float yy = Sqrt(dd - r * r) * bend;
        a1 = ta - Atan2(yy, r);
        // Dividing by the parent's scales turns the stretched direction back into the child's own
        // angle.
        a2 = Atan2(yy / psy, (r - l1) / psx);
        solved = true;
      }
    }
    if (!solved) {
      // The ellipse and circle don't meet, so the nearest and farthest points of the ellipse are
      // sought among three candidates: angle 0, angle pi and the stationary angle in between.
      float minAngle = 0, minDist = 3.4028235e38f, minX = 0, minY = 0;
      float maxAngle = 0, maxDist = 0, maxX = 0, maxY = 0;
      float xx = l1 + a;
      float dist = xx * xx;
      if (dist > maxDist) {
        maxAngle = 0;
        maxDist = dist;
        maxX = xx;
      }
      xx = l1 - a;
      dist = xx * xx;
      if (dist < minDist) {
        minAngle = kPi;
        minDist = dist;
        minX = xx;
      }
      // Here the distance from the parent's origin stops changing. If there is no such angle, Acos
      // gives NaN, both comparisons below are false and the candidate drops out.
      const float angle = Acos(-a * l1 / (aa - bb));
      xx = a * Cos(angle) + l1;
      const float yy = b * Sin(angle);
      dist = xx * xx + yy * yy;
      if (dist < minDist) {
        minAngle = angle;
        minDist = dist;
        minX = xx;
        minY = yy;
      }
      if (dist > maxDist) {
        maxAngle = angle;
        maxDist = dist;
        maxX = xx;
        maxY = yy;
      }
      // dd is a squared distance, as are the two limits. With limits 4 and 36 the split is 20, so
      // a target 3 away (dd 9) takes the nearest pose.
      if (dd <= (minDist + maxDist) / 2) {
        a1 = ta - Atan2(minY * bend, minX);
        a2 = minAngle * bend;
      } else {
        a1 = ta - Atan2(maxY * bend, maxX);
        a2 = maxAngle * bend;
      }
    }
  }
  // The angle at which the child's origin sits off the parent's x axis. The solve treated that
  // line as the first segment, so the angle is taken from the parent and given back to the child.
  const float os = Atan2(cy, cx) * static_cast<float>(s2);
  a1 = Wrap180((a1 - os) * kRadDeg + static_cast<float>(o1) - parent.arotation);
  parent.ComposeWorld(px, py, parent.rotation + a1 * alpha, parent.ascaleX, parent.ascaleY, 0, 0);
  a2 = Wrap180(((a2 + os) * kRadDeg - child.ashearX) * static_cast<float>(s2) + static_cast<float>(o2) -
               child.arotation);
  child.ComposeWorld(cx, cy, child.arotation + a2 * alpha, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
}

void IkConstraint::Solve() {
  // Chains other than one or two bones are left as they are.
  if (!target) return;
  if (bones.size() == 1) {
    IkSolveOne(*bones[0], target->worldX, target->worldY, mix);
  } else if (bones.size() == 2) {
    IkSolveTwo(*bones[0], *bones[1], target->worldX, target->worldY, bendDirection, mix);
  }
}

// ---- transform ------------------------------------------------------------

void TransformConstraint::Solve() {
  if (!target) return;
  const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
  // Converts degrees to radians and flips the sign for a mirrored target, where positive angles
  // turn the other way.
  const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
  const float offsetRotation = data->offsetRotation * degRadReflect;
  const float offsetShearY = data->offsetShearY * degRadReflect;
  for (Bone* bone : bones) {
    bool modified = false;
    if (rotateMix != 0) {
      float r = Atan2(tc, ta) - Atan2(bone->c, bone->a) + offsetRotation;
      // Wrapping before mixing keeps a partial mix on the shorter way round.
      r = WrapPi(r) * rotateMix;
      Turn(*bone, r);
      modified = true;
    }
    if (translateMix != 0) {
      const float ox = data->offsetX, oy = data->offsetY;
      // The offset is given along the target's own axes, so it turns and scales with the target.
      const float tx = ox * ta + oy * tb + target->worldX, ty = ox * tc + oy * td + target->worldY;
      bone->worldX += (tx - bone->worldX) * translateMix;
      bone->worldY += (ty - bone->worldY) * translateMix;
      modified = true;
    }
    if (scaleMix > 0) {
      float s = Sqrt(bone->a * bone->a + bone->c * bone->c);
      float ts = Sqrt(ta * ta + tc * tc);
      // Guards the division below. With s 2, ts 4, no offset and mix 0.5 the factor is (2 + 1) / 2
      // = 1.5, so the axis becomes 3 long.
      if (s > 0.00001f) {
        s = (s + (ts - s + data->offsetScaleX) * scaleMix) / s;
        bone->a *= s;
        bone->c *= s;
      }
      s = Sqrt(bone->b * bone->b + bone->d * bone->d);
      ts = Sqrt(tb * tb + td * td);
      if (s > 0.00001f) {
        s = (s + (ts - s + data->offsetScaleY) * scaleMix) / s;
        bone->b *= s;
        bone->d *= s;
      }
      modified = true;
    }
    if (shearMix > 0) {
      const float b = bone->b, d = bone->d;
      const float by = Atan2(d, b);
      // The difference between the two bones' angles from x axis to y axis. It reads a and c after
      // the rotation step, so shear has to follow rotation. Only the y axis is turned, and s keeps
      // its length.
      float r = Atan2(td, tb) - Atan2(tc, ta) - (by - Atan2(bone->c, bone->a));
      r = WrapPi(r);
      r = by + (r + offsetShearY) * shearMix;
      const float s = Sqrt(b * b + d * d);
      bone->b = Cos(r) * s;
      bone->d = Sin(r) * s;
      modified = true;
    }
    // The applied local values no longer match the matrix; IkSolveOne and IkSolveTwo derive them
    // again on seeing this.
    if (modified) bone->appliedValid = 0;
  }
}

// ---- path -----------------------------------------------------------------

namespace {

// Extends the path in a straight line before its start. temp holds the first anchor and its
// handle, p is negative: from (0, 0) towards (10, 0), p -5 gives (-5, 0).
void BeforePoint(float p, const float* temp, float* out) {
  const float x1 = temp[0], y1 = temp[1];
  const float r = Atan2(temp[3] - y1, temp[2] - x1);
  out[0] = x1 + p * Cos(r);
  out[1] = y1 + p * Sin(r);
  out[2] = r;
}

// The same beyond the end: temp holds the last handle and the last anchor, and p is the distance
// past that anchor.
void AfterPoint(float p, const float* temp, float* out) {
  const float x1 = temp[2], y1 = temp[3];
  const float r = Atan2(y1 - temp[1], x1 - temp[0]);
  out[0] = x1 + p * Cos(r);
  out[1] = y1 + p * Sin(r);
  out[2] = r;
}

void CurvePoint(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2, float y2, float* out,
                bool tangent) {
  // At exactly 0 the point and the quadratic one it is compared with for the tangent coincide,
  // leaving no direction.
  if (p == 0 || std::isnan(p)) p = 0.0001f;
  const float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
  const float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
  const float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt;
  const float y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
  out[0] = x;
  out[1] = y;
  if (tangent) out[2] = Atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
}

// The first index from `from` on whose cumulative length reaches p; never
// past the last (a NaN p or rounding at the end stops there).
int FindSpan(const float* lengths, int count, int from, float p) {
  int i = from < 0 ? 0 : from;
  while (i < count - 1 && !(p <= lengths[i])) ++i;
  return i;
}

float SpanFraction(const float* lengths, int i, float p) {
  // The first span has no earlier entry and starts at 0. With lengths 10 and 30, p 15 lies in span
  // 1 at (15 - 10) / 20 = 0.25.
  if (i == 0) return p / lengths[0];
  const float prev = lengths[i - 1];
  return (p - prev) / (lengths[i] - prev);
}

// Values for prevCurve, which tells whose points are loaded. Being negative, they never equal a
// curve index.
constexpr int kNone = -1, kBefore = -2, kAfter = -3;

// Percent positions and spacings as lengths along the path.
void ScaleByPathLength(float pathLength, bool percentPosition, bool percentSpacing, float& pos, float* spaces,
                       int spaceCount) {
  if (percentPosition) pos *= pathLength;
  if (percentSpacing)
    for (int i = 0; i < spaceCount; ++i) spaces[i] *= pathLength;
}

// A position on a closed path, brought into 0 .. pathLength.
float WrapAround(float p, float pathLength) {
  // fmod keeps the sign of p, hence the correction: -3 on a path of length 10 becomes 7.
  p = std::fmod(p, pathLength);
  return p < 0 ? p + pathLength : p;
}

// Forward differencing of a cubic curve in `count` equal parameter steps:
// the factors 3/count², 6/count³ and 3/count as single floats.
struct CurveSteps {
  int count;
  float second, third, first;
};
constexpr CurveSteps kPathSteps{4, 0.1875f, 0.09375f, 0.75f};  // the whole path's length
// SamplePath has this count written out as 10 and 0.1f, so they must change together.
constexpr CurveSteps kSegmentSteps{10, 0.03f, 0.006f, 0.3f};   // the spans within one curve

// The curve (x1 y1, cx1 cy1, cx2 cy2, x2 y2) measured step by step: the
// length so far, counted on from `start`, after each step goes to
// lengths[0 .. count-1].
void MeasureCurve(const CurveSteps& k, const float* c, float start, float* lengths) {
  const float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5], x2 = c[6], y2 = c[7];
  // Sets up the first, second and third differences, after which each step needs additions only.
  // Lengths are sums of straight chords. For x from 0 to 3 with handles at 1 and 2, the higher
  // differences vanish and four steps of 0.75 add up to 3.
  const float tmpx = (x1 - cx1 * 2 + cx2) * k.second, tmpy = (y1 - cy1 * 2 + cy2) * k.second;
  const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * k.third, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * k.third;
  float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
  float dfx = (cx1 - x1) * k.first + tmpx + dddfx * 0.16666667f;
  float dfy = (cy1 - y1) * k.first + tmpy + dddfy * 0.16666667f;
  float length = start + Sqrt(dfx * dfx + dfy * dfy);
  lengths[0] = length;
  for (int s = 1; s < k.count; ++s) {
    // The last two steps add what the plain update would; they just skip storing differences that
    // are no longer needed.
    if (s < k.count - 2) {
      dfx += ddfx;
      dfy += ddfy;
      ddfx += dddfx;
      ddfy += dddfy;
    } else if (s == k.count - 2) {
      dfx += ddfx;
      dfy += ddfy;
    } else {
      dfx += ddfx + dddfx;
      dfy += ddfy + dddfy;
    }
    length += Sqrt(dfx * dfx + dfy * dfy);
    lengths[s] = length;
  }
}

}  // namespace

// Returns the member positions, three floats per sample (x, y, angle), which the next call
// overwrites. spaces[i] is the gap before sample i, and percent gaps are converted in place, so
// afterwards the caller reads them as lengths.
const std::vector<float>& PathConstraint::SamplePath(const PathAttachment& path, int spaceCount, bool tangents,
                                                     bool percentPosition, bool percentSpacing) {
  if (spaceCount < 0) spaceCount = 0;
  if (spaces.size() < static_cast<size_t>(spaceCount)) spaces.resize(static_cast<size_t>(spaceCount), 0.0f);
  // The two extra floats let Solve read the point after the last bone in tangent mode, where no
  // such sample exists; that mode makes no use of the values.
  positions.assign(static_cast<size_t>(spaceCount) * 3 + 2, 0.0f);
  float* out = positions.data();
  float pos = position;
  const bool closed = path.closed;
  int verticesLength = path.worldVerticesLength;
  int curveCount = verticesLength / 6;
  int prevCurve = kNone;

  if (!path.constantSpeed) {
    // In this branch curveCount becomes the index of the last curve, not a count: 12 floats of an
    // open path hold one curve and give 0. Hence the + 1 in the FindSpan call.
    curveCount -= closed ? 1 : 2;
    if (curveCount < 0 || static_cast<size_t>(curveCount) >= path.lengths.size()) return positions;
    const float* lengths = path.lengths.data();
    const float pathLength = lengths[curveCount];
    ScaleByPathLength(pathLength, percentPosition, percentSpacing, pos, spaces.data(), spaceCount);
    world.assign(8, 0.0f);
    for (int i = 0, o = 0, curve = 0; i < spaceCount; ++i, o += 3) {
      const float space = spaces[static_cast<size_t>(i)];
      pos += space;
      float p = pos;
      if (closed) {
        p = WrapAround(p, pathLength);
        // Wrapping can move p back to the start, so a closed path is searched from its first
        // curve; an open one resumes at the current curve.
        curve = 0;
      } else if (p < 0) {
        if (prevCurve != kBefore) {
          prevCurve = kBefore;
          path.ToWorld(2, 4, *target, world.data(), 0);
        }
        BeforePoint(p, world.data(), out + o);
        continue;
      } else if (p > pathLength) {
        if (prevCurve != kAfter) {
          prevCurve = kAfter;
          path.ToWorld(verticesLength - 6, 4, *target, world.data(), 0);
        }
        AfterPoint(p - pathLength, world.data(), out + o);
        continue;
      }
      curve = FindSpan(lengths, curveCount + 1, curve, p);
      p = SpanFraction(lengths, curve, p);
      if (curve != prevCurve) {
        prevCurve = curve;
        // The closing curve runs from the last anchor and its handle at the end of the list to the
        // first handle and anchor at its start.
        if (closed && curve == curveCount) {
          path.ToWorld(verticesLength - 4, 4, *target, world.data(), 0);
          path.ToWorld(0, 4, *target, world.data(), 4);
        } else {
          // Each curve takes six floats, and the first two of the list are the handle before the
          // first anchor, hence the + 2.
          path.ToWorld(curve * 6 + 2, 8, *target, world.data(), 0);
        }
      }
      const float* w = world.data();
      // A zero gap puts two samples on one point, with no direction between them, so Solve then
      // needs the tangent.
      CurvePoint(p, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], out + o, tangents || (i > 0 && space == 0));
    }
    return positions;
  }

  // Constant speed: measure the curves first.
  if (closed) {
    // Brings the points into walking order: the first anchor, then six floats per curve, with the
    // first anchor repeated at the end. Two closed curves have 12 floats and need 14.
    verticesLength += 2;
    world.assign(static_cast<size_t>(verticesLength), 0.0f);
    path.ToWorld(2, verticesLength - 4, *target, world.data(), 0);
    path.ToWorld(0, 2, *target, world.data(), verticesLength - 4);
    world[static_cast<size_t>(verticesLength) - 2] = world[0];
    world[static_cast<size_t>(verticesLength) - 1] = world[1];
  } else {
    // Here curveCount is the real number of curves. An open list also loses its outermost handles:
    // 12 floats become 8.
    --curveCount;
    verticesLength -= 4;
    world.assign(static_cast<size_t>(verticesLength), 0.0f);
    path.ToWorld(2, verticesLength, *target, world.data(), 0);
  }
  curves.assign(static_cast<size_t>(curveCount), 0.0f);
  float pathLength = 0;
  float x1 = world[0], y1 = world[1], cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
  for (int i = 0, w = 2; i < curveCount; ++i, w += 6) {
    const float* q = world.data() + w;
    cx1 = q[0];
    cy1 = q[1];
    cx2 = q[2];
    cy2 = q[3];
    x2 = q[4];
    y2 = q[5];
    const float curve[8] = {x1, y1, cx1, cy1, cx2, cy2, x2, y2};
    float lengths[kPathSteps.count];
    MeasureCurve(kPathSteps, curve, pathLength, lengths);
    pathLength = lengths[kPathSteps.count - 1];
    // Cumulative, so FindSpan can search it.
    curves[static_cast<size_t>(i)] = pathLength;
    x1 = x2;
    y1 = y2;
  }
  ScaleByPathLength(pathLength, percentPosition, percentSpacing, pos, spaces.data(), spaceCount);

  float curveLength = 0;
  for (int i = 0, o = 0, curve = 0, segment = 0; i < spaceCount; ++i, o += 3) {
    const float space = spaces[static_cast<size_t>(i)];
    pos += space;
    float p = pos;
    if (closed) {
      p = WrapAround(p, pathLength);
      curve = 0;
    } else if (p < 0) {
      BeforePoint(p, world.data(), out + o);
      continue;
    } else if (p > pathLength) {
      AfterPoint(p - pathLength, world.data() + verticesLength - 4, out + o);
      continue;
    }
    curve = FindSpan(curves.data(), curveCount, curve, p);
    p = SpanFraction(curves.data(), curve, p);
    if (curve != prevCurve) {
      prevCurve = curve;
      const float* q = world.data() + curve * 6;
      x1 = q[0];
      y1 = q[1];
      cx1 = q[2];
      cy1 = q[3];
      cx2 = q[4];
      cy2 = q[5];
      x2 = q[6];
      y2 = q[7];
      // The finer measure is taken only when the curve changes. Its total differs from the coarse
      // one above, so p goes on as a fraction and is rescaled by curveLength.
      MeasureCurve(kSegmentSteps, q, 0.0f, segments);
      curveLength = segments[kSegmentSteps.count - 1];
      segment = 0;
    }
    p *= curveLength;
    segment = FindSpan(segments, 10, segment, p);
    // Turns distance into a curve parameter in tenths: halfway through segment 3 gives 3.5, and
    // the 0.1f below makes it 0.35.
    p = segment == 0
            ? p / segments[0]
            : static_cast<float>(segment) + (p - segments[segment - 1]) / (segments[segment] - segments[segment - 1]);
    CurvePoint(p * 0.1f, x1, y1, cx1, cy1, cx2, cy2, x2, y2, out + o, tangents || (i > 0 && space == 0));
  }
  return positions;
}

// Does nothing unless a mix is positive and the target slot currently holds a path. World lengths
// of the bones are measured before any bone is moved.
void PathConstraint::Solve() {
  if (!(rotateMix > 0 || translateMix > 0)) return;
  if (!target || !target->attachment || target->attachment->kind != AttachmentKind::kPath) return;
  const auto& path = *static_cast<const PathAttachment*>(target->attachment);
  // A path needs at least one curve (two points when open); the constant
  // speed walk reads the whole list.
  const int n = path.worldVerticesLength;
  if (n < (path.closed ? 6 : 12) || (n & 1)) return;
  if (bones.empty()) return;

  const bool tangents = data->rotateMode == RotateMode::kTangent;
  const bool scale = data->rotateMode == RotateMode::kChainScale;
  const bool lengthSpacing = data->spacingMode == SpacingMode::kLength;
  const int boneCount = static_cast<int>(bones.size());
  // Chain modes also need a point for the far end of the last bone; tangent mode needs one point
  // per bone.
  const int spaceCount = tangents ? boneCount : boneCount + 1;
  // spaces[0] stays 0, so the first sample falls on the position itself.
  spaces.assign(static_cast<size_t>(spaceCount), 0.0f);
  if (scale || lengthSpacing) {
    if (scale) lengths.assign(static_cast<size_t>(boneCount), 0.0f);
    for (int i = 0; i < spaceCount - 1; ++i) {
      const Bone* bone = bones[static_cast<size_t>(i)];
      const float len = bone->data->length;
      const float x = len * bone->a, y = len * bone->c;
      const float length = Sqrt(x * x + y * y);
      if (scale) lengths[static_cast<size_t>(i)] = length;
      // Clamped so a negative spacing can't send the walk backwards: length 20 with spacing -5
      // gives 15, with -30 gives 0.
      spaces[static_cast<size_t>(i) + 1] = lengthSpacing ? std::max(0.0f, length + spacing) : spacing;
    }
  } else {
    for (int i = 1; i < spaceCount; ++i) spaces[static_cast<size_t>(i)] = spacing;
  }

  const std::vector<float>& pts = SamplePath(path, spaceCount, tangents, data->positionMode == PositionMode::kPercent,
                                             data->spacingMode == SpacingMode::kPercent);
  float boneX = pts[0], boneY = pts[1];
  float offsetRotation = data->offsetRotation;
  bool tip;
  if (offsetRotation == 0) {
    // Only chain mode without an offset starts the next bone from the real tip of this one.
    tip = data->rotateMode == RotateMode::kChain;
  } else {
    tip = false;
    const Bone* p = target->bone;
    offsetRotation *= (p && p->a * p->d - p->b * p->c > 0) ? kDegRad : -kDegRad;
  }
  for (int i = 0, p = 3; i < boneCount; ++i, p += 3) {
    Bone* bone = bones[static_cast<size_t>(i)];
    bone->worldX += (boneX - bone->worldX) * translateMix;
    bone->worldY += (boneY - bone->worldY) * translateMix;
    const float x = pts[static_cast<size_t>(p)], y = pts[static_cast<size_t>(p) + 1];
    const float dx = x - boneX, dy = y - boneY;
    if (scale) {
      const float length = lengths[static_cast<size_t>(i)];
      if (length != 0) {
        // Stretches the bone towards the distance between its two points: distance 15, length 10
        // and mix 0.5 give 1.25.
        const float s = (Sqrt(dx * dx + dy * dy) / length - 1) * rotateMix + 1;
        bone->a *= s;
        bone->c *= s;
      }
    }
    boneX = x;
    boneY = y;
    if (rotateMix > 0) {
      const float a = bone->a, c = bone->c;
      float r;
      // p points at the next sample, so p - 1 is the angle of this bone's own sample and p + 2
      // that of the next one, used when both fall on the same place.
      if (tangents)
        r = pts[static_cast<size_t>(p) - 1];
      else if (spaces[static_cast<size_t>(i) + 1] == 0)
        r = pts[static_cast<size_t>(p) + 2];
      else
        r = Atan2(dy, dx);
      r -= Atan2(c, a);
      if (tip) {
        const float cosr = Cos(r), sinr = Sin(r);
        const float length = bone->data->length;
        // Moves the next bone's start from the sample to this bone's rotated tip, in proportion to
        // rotateMix. a and c must still be the values from before Turn.
        boneX += (length * (cosr * a - sinr * c) - dx) * rotateMix;
        boneY += (length * (sinr * a + cosr * c) - dy) * rotateMix;
      } else {
        r += offsetRotation;
      }
      r = WrapPi(r) * rotateMix;
      Turn(*bone, r);
    }
    bone->appliedValid = 0;
  }
}

}  // namespace skel
