/*
 * Turns a line-based text into a body of materials, groups and polygons, and also builds a body
 * from a font glyph. ParseSource splits a line into words and keeps them in a Line, whose reading
 * methods consume them in order and throw with the line number on bad input. A shape line first
 * makes a Shape with its own corner numbers; add_part then turns its faces the right way, shifts
 * the numbers behind the group's existing vertices and adds it as one part. Material lines must
 * come before the first group, and a shape belongs to the latest group.
 */
#include "tools/bodies/body_source.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace bodies {
namespace {
// Coordinates stay in floating point until add_part rounds them, so circle points and offsets are
// rounded once and not twice.
struct Point {
    double x = 0, y = 0, z = 0;
};

Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Point cross(Point a, Point b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(Point a, Point b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A shape before it enters its group: its corners and its faces as corner lists.
struct Shape {
    std::vector<Point> points;
    std::vector<std::vector<int32_t>> faces;
    bool closed = true; // faces are turned outward from the centre; else kept as written
};

// The words that may follow a shape's own values, with the values that hold when they are left
// out.
struct Options {
    Point at;
    uint32_t flags = 0;
    bool inside = false;
    bool smooth = false;
    int32_t smoothMask = 0;
    bool uv = false;
    bool mount = false;
};

// The mean of the corners; the face must have at least one, or the division is by zero.
Point centre_of(const Shape& shape, const std::vector<int32_t>& face)
{
    Point sum;
    for (int32_t c : face) {
        sum.x += shape.points[c].x;
        sum.y += shape.points[c].y;
        sum.z += shape.points[c].z;
    }
    const double n = static_cast<double>(face.size());
    return {sum.x / n, sum.y / n, sum.z / n};
}

// The loader's normal direction of a face: (V1 - V0) x (V2 - V0); none for fewer than three corners.
Point face_normal(const Shape& shape, const std::vector<int32_t>& face)
{
    if (face.size() < 3)
        return {};
    // Only the first three corners are used, so a face with more is taken to be flat.
    const Point v0 = shape.points[face[0]];
    return cross(shape.points[face[1]] - v0, shape.points[face[2]] - v0);
}

// Turns every face of a closed shape so that its normal points away from the shape's centre.
void orient(Shape* shape, bool inside)
{
    if (!shape->closed)
        return;
    // The centre is the mean of the corners, which lies within the shapes built here, so the
    // direction from it to a face's centre tells outside from inside.
    Point centre;
    for (const Point& p : shape->points) {
        centre.x += p.x / static_cast<double>(shape->points.size());
        centre.y += p.y / static_cast<double>(shape->points.size());
        centre.z += p.z / static_cast<double>(shape->points.size());
    }
    for (std::vector<int32_t>& face : shape->faces) {
        const bool outward = dot(face_normal(*shape, face), centre_of(*shape, face) - centre) >= 0;
        // Reversing the corner list reverses the normal. A face is turned when it looks outward
        // but inside is wanted, or the other way round; a face without a direction gives 0 and
        // counts as outward.
        if (outward == inside)
            face = std::vector<int32_t>(face.rbegin(), face.rend());
    }
}

Shape box(Point a, Point b)
{
    Shape s;
    for (int k = 0; k < 8; ++k)
        s.points.push_back({k & 1 ? b.x : a.x, k & 2 ? b.y : a.y, k & 4 ? b.z : a.z});
    // The corners run round the rim of a face, but the direction does not matter here, as orient()
    // settles it afterwards.
    s.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return s;
}

Point on_circle(int32_t k, int32_t sides, double radius, double z)
{
    // Step 0 lies on +y and the steps go round toward +x.
    const double angle = 2.0 * M_PI * k / sides;
    return {radius * std::sin(angle), radius * std::cos(angle), z};
}

Shape prism(int32_t sides, double radius, double z0, double z1)
{
    Shape s;
    std::vector<int32_t> bottom, top;
    for (int32_t k = 0; k < sides; ++k) {
        s.points.push_back(on_circle(k, sides, radius, z0));
        s.points.push_back(on_circle(k, sides, radius, z1));
        // Bottom and top corners alternate: side k has its bottom corner at 2k and its top corner
        // at 2k + 1.
        bottom.push_back(2 * k);
        top.push_back(2 * k + 1);
        // Wraps round to close the ring: with 6 sides, k = 5 gives the face {10, 0, 1, 11}.
        const int32_t next = (k + 1) % sides;
        s.faces.push_back({2 * k, 2 * next, 2 * next + 1, 2 * k + 1});
    }
    s.faces.push_back(bottom);
    s.faces.push_back(top);
    return s;
}

Shape cone(int32_t sides, double radius, double z0, double z1)
{
    Shape s;
    std::vector<int32_t> base;
    for (int32_t k = 0; k < sides; ++k) {
        s.points.push_back(on_circle(k, sides, radius, z0));
        base.push_back(k);
    }
    // The tip comes after the base corners, so its index equals the number of sides.
    s.points.push_back({0, 0, z1});
    for (int32_t k = 0; k < sides; ++k)
        s.faces.push_back({k, (k + 1) % sides, sides});
    s.faces.push_back(base);
    return s;
}

// The poles are single points and the rings between them have one point per segment: 4 rings and 8
// segments make 2 + 3 * 8 = 26 points.
Shape sphere(double radius, int32_t rings, int32_t segments)
{
    Shape s;
    s.points.push_back({0, 0, radius});
    for (int32_t r = 1; r < rings; ++r) {
        const double polar = M_PI * r / rings;
        for (int32_t k = 0; k < segments; ++k) {
            const Point p = on_circle(k, segments, radius * std::sin(polar), radius * std::cos(polar));
            s.points.push_back(p);
        }
    }
    s.points.push_back({0, 0, -radius});
    const int32_t south = static_cast<int32_t>(s.points.size()) - 1;
    // Rings count from 1, after the north pole at index 0. The remainder closes the ring: with 8
    // segments, at(2, 8) is 1 + 8 + 0 = 9, the same point as at(2, 0).
    auto at = [segments](int32_t ring, int32_t k) { return 1 + (ring - 1) * segments + (k % segments); };
    for (int32_t k = 0; k < segments; ++k) {
        s.faces.push_back({0, at(1, k), at(1, k + 1)});
        // Quads fill the space between two rings. With 2 rings there is a single ring and no quad,
        // and the caps of both poles meet on it.
        for (int32_t r = 1; r + 1 < rings; ++r)
            s.faces.push_back({at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)});
        s.faces.push_back({at(rings - 1, k), south, at(rings - 1, k + 1)});
    }
    return s;
}

Shape octahedron(double r)
{
    Shape s;
    s.points = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    // One corner from each pair of opposite ones makes a face: 2 * 2 * 2 = 8 triangles.
    for (int32_t x : {0, 1})
        for (int32_t y : {2, 3})
            for (int32_t z : {4, 5})
                s.faces.push_back({x, y, z});
    return s;
}

// The words of one source line, and their reading.
struct Line {
    int number = 0;
    std::vector<std::string> words;
    // Word 0 is the item's name, so reading starts at the word after it.
    size_t next = 1;

    [[noreturn]] void fault(const std::string& what) const
    {
        throw std::runtime_error("line " + std::to_string(number) + ": " + what);
    }
    bool more() const { return next < words.size(); }
    const std::string& word()
    {
        if (!more())
            fault("'" + words[0] + "' needs more values");
        return words[next++];
    }
    int64_t integer(int base = 10)
    {
        const std::string& text = word();
        size_t used = 0;
        int64_t value = 0;
        try {
            value = std::stoll(text, &used, base);
        } catch (const std::exception&) {
            // Text that is no number and a value too large for 64 bits both end up here; setting
            // used to 0 sends them to the same fault as a number with letters behind it, such as
            // 12x.
            used = 0;
        }
        // The range spans signed and unsigned 32-bit values, so that flag words with the top bit
        // set can be read too.
        if (used != text.size() || used == 0 || value < INT32_MIN || value > UINT32_MAX)
            fault("not a number: " + text);
        return value;
    }
    // Values above the signed range wrap: 4294967295 becomes -1.
    int32_t int32() { return static_cast<int32_t>(integer()); }
    int32_t positive(int32_t most)
    {
        const int64_t value = integer();
        if (value < 1 || value > most)
            fault("a count of 1 to " + std::to_string(most) + " is needed");
        return static_cast<int32_t>(value);
    }
    Point point()
    {
        // Separate declarators are evaluated from left to right, so x, y and z take the words in
        // order; as arguments of one call that order would not be certain.
        const double x = int32(), y = int32(), z = int32();
        return {x, y, z};
    }
    void end() const
    {
        if (more())
            fault("more values than '" + words[0] + "' takes");
    }
};

Options read_options(Line& line)
{
    Options options;
    // Options may come in any order and are read up to the end of the line, so no end() check is
    // needed. If one is repeated, the later one counts.
    while (line.more()) {
        const std::string option = line.word();
        if (option == "at")
            options.at = line.point();
        else if (option == "flags")
            options.flags = static_cast<uint32_t>(line.integer(16));
        else if (option == "inside")
            options.inside = true;
        else if (option == "smooth") {
            options.smooth = true;
            options.smoothMask = static_cast<int32_t>(line.integer(16));
        } else if (option == "uv")
            options.uv = true;
        else if (option == "mount")
            options.mount = true;
        else
            line.fault("unknown option: " + option);
    }
    return options;
}

int32_t rounded(double v)
{
    // Halves are rounded away from zero, 2.5 to 3 and -2.5 to -3, so a shape that is symmetric
    // about the origin stays symmetric.
    return static_cast<int32_t>(std::lround(v));
}

// Adds the shape as one part of the group, its corners as new vertices.
void add_part(Group* group, Shape shape, int32_t material, const Options& options, const Line& line)
{
    // The picture is laid on a single face of three or four corners; solids and lines are refused.
    if (options.uv && (shape.faces.size() != 1 || shape.faces[0].size() < 3 || shape.faces[0].size() > 4))
        line.fault("\"uv\" is for quads and triangles");
    // Must come before the mount search, which reads the face normals. The shape was passed by
    // value, so the caller's copy keeps its order.
    orient(&shape, options.inside);
    // Faces count corners from 0 within the shape. If the group already has 8 vertices, the face
    // {0, 2, 3, 1} becomes {8, 10, 11, 9}.
    const int32_t first = static_cast<int32_t>(group->vertices.size());
    for (const Point& p : shape.points) {
        Vertex v;
        v.x = rounded(p.x + options.at.x);
        v.y = rounded(p.y + options.at.y);
        v.z = rounded(p.z + options.at.z);
        group->vertices.push_back(v);
    }
    Part part;
    part.flags = options.flags;
    // One past the last face means that none was chosen; without the mount option it stays so and
    // no polygon gets the flag.
    size_t mountFace = shape.faces.size();
    double mountZ = 0;
    for (size_t f = 0; options.mount && f < shape.faces.size(); ++f) {
        const Point n = face_normal(shape, shape.faces[f]);
        const double length = std::sqrt(dot(n, n));
        // Dividing by the length compares directions and not face sizes. Faces without an area are
        // skipped, and on a tie the first face found is kept.
        if (length > 0 && n.z / length > mountZ) {
            mountZ = n.z / length;
            mountFace = f;
        }
    }
    if (options.mount && mountFace == shape.faces.size())
        line.fault("\"mount\" needs a face that looks toward +z");
    for (size_t f = 0; f < shape.faces.size(); ++f) {
        Polygon polygon;
        polygon.material = material;
        for (int32_t c : shape.faces[f])
            polygon.corners.push_back(first + c);
        if (options.smooth) {
            polygon.flags |= B3DPOLYF_TEXTURE_VALUE;
            polygon.textureValue = options.smoothMask;
        }
        if (options.uv) {
            polygon.flags |= B3DPOLYF_TEXCOORDS;
            const Fixed one = kFixedOne;
            // The first corner is the picture's lower left; the others follow clockwise.
            polygon.uv = {0, one, 0, 0, one, 0, one, one};
            polygon.uv.resize(2 * polygon.corners.size());
        }
        if (f == mountFace)
            polygon.flags |= B3DPOLYF_MOUNT_DIRECTION;
        part.polygons.push_back(polygon);
    }
    group->parts.push_back(part);
}

Shape single_face(Line& line, int corners)
{
    Shape s;
    // A lone face has no inside, so orient() leaves it as it is and the written order of its
    // corners decides which way it looks.
    s.closed = false;
    std::vector<int32_t> face;
    for (int k = 0; k < corners; ++k) {
        s.points.push_back(line.point());
        face.push_back(k);
    }
    s.faces.push_back(face);
    return s;
}

// The position in this list plus one is the material kind: 16 numbers make kind 2.
constexpr int kMaterialFieldCounts[] = {11, 16, 23, 24};

// The kind is passed in and out: 0 until the first material line sets it, after which the other
// lines of the body must match it.
Material read_material(Line& line, int* kind)
{
    std::vector<int16_t> fields;
    while (line.more()) {
        const int64_t value = line.integer();
        // Checked before the cast, which would otherwise cut a large number down to 16 bits
        // without a word.
        if (value < INT16_MIN || value > INT16_MAX)
            line.fault("a material field is a 16-bit number");
        fields.push_back(static_cast<int16_t>(value));
    }
    int lineKind = 0;
    for (int k = 0; k < 4; ++k)
        if (fields.size() == static_cast<size_t>(kMaterialFieldCounts[k]))
            lineKind = k + 1;
    if (lineKind == 0)
        line.fault("a material line has 11, 16, 23 or 24 numbers");
    if (*kind != 0 && *kind != lineKind)
        line.fault("every material line of a body has the same count of numbers");
    *kind = lineKind;
    // Fields that a shorter line does not have are filled with 0, so the code below can read all
    // 24. A line of 11 numbers ends with the specular colour.
    fields.resize(24);
    Material m;
    m.number = fields[0];
    m.texture = fields[1];
    // Three colours of three numbers each: ambient in fields 2 to 4, diffuse in 5 to 7, specular
    // in 8 to 10.
    for (int c = 0; c < 3; ++c) {
        m.ambient[c] = fields[2 + c];
        m.diffuse[c] = fields[5 + c];
        m.specular[c] = fields[8 + c];
    }
    m.transparency = fields[11];
    m.emissive = fields[12];
    m.power = fields[13];
    m.word15 = fields[14];
    m.additive = fields[15] != 0;
    m.flag10 = fields[16] != 0;
    m.flag8 = fields[17] != 0;
    m.word17 = fields[18];
    m.reference1 = fields[19];
    m.reference1Parameter = fields[20];
    m.reference2 = fields[21];
    m.reference2Parameter = fields[22];
    m.flag40 = fields[23] != 0;
    return m;
}

// The values stand in a fixed order and none may be left out; the flags are hexadecimal, the
// others decimal.
Sound read_sound(Line& line)
{
    Sound s;
    s.sample = static_cast<int16_t>(line.int32());
    s.flags = static_cast<uint32_t>(line.integer(16));
    s.outsideAngle = line.int32();
    s.insideAngle = line.int32();
    for (Fixed& c : s.cone)
        c = line.int32();
    s.word1 = static_cast<int16_t>(line.int32());
    s.word2 = static_cast<int16_t>(line.int32());
    s.minDistance = line.int32();
    s.maxDistance = line.int32();
    line.end();
    return s;
}

void read_shape(Line& line, Group* group)
{
    const std::string& kind = line.words[0];
    // A point adds a bare vertex to the group: it has no material number and no options, and makes
    // no part.
    if (kind == "point") {
        const Point p = line.point();
        line.end();
        group->vertices.push_back({rounded(p.x), rounded(p.y), rounded(p.z), {}});
        return;
    }
    const int32_t material = line.int32();
    Shape shape;
    if (kind == "box") {
        // Read into a variable of its own, because the order in which a call's arguments are
        // evaluated is not fixed and the two corners could change places.
        const Point a = line.point();
        shape = box(a, line.point());
    } else if (kind == "prism" || kind == "cone") {
        const int32_t sides = line.positive(64);
        if (sides < 3)
            line.fault("a prism or cone has 3 sides or more");
        const double radius = line.int32(), z0 = line.int32(), z1 = line.int32();
        shape = kind == "prism" ? prism(sides, radius, z0, z1) : cone(sides, radius, z0, z1);
    } else if (kind == "sphere") {
        const double radius = line.int32();
        const int32_t rings = line.positive(64);
        const int32_t segments = line.positive(64);
        // With fewer rings there would be no ring between the poles, and with fewer than 3
        // segments the ring would enclose no area.
        if (rings < 2 || segments < 3)
            line.fault("a sphere has 2 rings or more and 3 segments or more");
        shape = sphere(radius, rings, segments);
    } else if (kind == "octahedron") {
        shape = octahedron(line.int32());
    } else if (kind == "quad" || kind == "triangle" || kind == "line") {
        shape = single_face(line, kind == "quad" ? 4 : (kind == "triangle" ? 3 : 2));
    } else {
        line.fault("unknown item: " + kind);
    }
    // The shape's own values have been consumed by now, so whatever is left on the line is read as
    // options.
    add_part(group, shape, material, read_options(line), line);
}
} // namespace

Body ParseSource(const std::string& text)
{
    Body body;
    // Zero stands for no material line seen yet; it is what lets the first one choose the kind.
    body.materialKind = 0;
    std::istringstream in(text);
    std::string raw;
    Line line;
    while (std::getline(in, raw)) {
        ++line.number;
        // Cuts off a comment. Without a # the search gives npos and substr keeps the whole line.
        raw = raw.substr(0, raw.find('#'));
        std::istringstream words(raw);
        line.words.clear();
        // The same Line serves for the whole text, so its read position has to be reset along with
        // its words.
        line.next = 1;
        for (std::string word; words >> word;)
            line.words.push_back(word);
        if (line.words.empty())
            continue;
        const std::string& item = line.words[0];
        if (item == "name") {
            // The name is cut from the raw line, since the split words would lose the spaces
            // inside it. Blanks around it and a trailing carriage return are dropped, and a line
            // with no name after the word gives an empty one.
            const size_t start = raw.find_first_not_of(" \t", raw.find("name") + 4);
            const size_t end = raw.find_last_not_of(" \t\r");
            body.name = start == std::string::npos ? "" : raw.substr(start, end + 1 - start);
        } else if (item == "sound") {
            body.sound = read_sound(line);
        } else if (item == "material") {
            // Faults as soon as a group exists, so the kind of the materials is settled before any
            // shape is read.
            if (!body.groups.empty())
                line.fault("material lines come before the first group");
            body.materials.push_back(read_material(line, &body.materialKind));
        } else if (item == "group") {
            Group group;
            group.leading = line.int32();
            // The flags are optional and hexadecimal; without them the group keeps its default.
            if (line.more())
                group.flags = static_cast<uint32_t>(line.integer(16));
            line.end();
            body.groups.push_back(group);
        } else {
            if (body.groups.empty())
                line.fault("a shape needs a group line before it");
            read_shape(line, &body.groups.back());
        }
    }
    // The whole text lacks something here, so the message carries no line number.
    if (body.groups.empty())
        throw std::runtime_error("a body needs a group");
    // A body without material lines still needs a valid kind and gets the first.
    if (body.materialKind == 0)
        body.materialKind = 1;
    return body;
}

Body GlyphBody(const fonts::Glyph& glyph, int32_t faceHeight, const std::string& name)
{
    // A pixel is 20 units; the cell is 100 wide and 200 high about the origin, the glyph in its middle.
    constexpr int32_t kPixel = 20;
    constexpr int32_t kHalfWidth = 50;
    constexpr int32_t kHalfHeight = 100;
    Body body;
    body.name = name;
    Material white;
    white.number = 1;
    for (int c = 0; c < 3; ++c) {
        white.ambient[c] = 255;
        white.diffuse[c] = 255;
        white.specular[c] = 64;
    }
    body.materials.push_back(white);
    Group group;
    // The cell's four corners belong to no polygon. They give glyph bodies the same extent at
    // least, whether the glyph is narrow or wide.
    for (int32_t x : {-kHalfWidth, kHalfWidth})
        for (int32_t y : {-kHalfHeight, kHalfHeight})
            group.vertices.push_back({x, y, 0, {}});
    Part part;
    // A glyph 5 pixels wide starts at x = -50, and a face 7 pixels high has its top at y = 70.
    const int32_t left = -glyph.width * kPixel / 2;
    const int32_t top = faceHeight * kPixel / 2;
    for (int32_t row = 0; row < faceHeight; ++row)
        for (int32_t column = 0; column < glyph.width; ++column) {
            // The ink is stored row by row, starting with the top row; blank pixels make no
            // square.
            if (!glyph.ink[static_cast<size_t>(row * glyph.width + column)])
                continue;
            const int32_t x0 = left + column * kPixel, x1 = x0 + kPixel;
            // Rows count downward while y grows upward: with the top at 70, row 0 spans y from 50
            // to 70 and row 1 from 30 to 50.
            const int32_t y1 = top - row * kPixel, y0 = y1 - kPixel;
            const int32_t first = static_cast<int32_t>(group.vertices.size());
            // Clockwise as seen from -z, where the text is read.
            for (auto [x, y] : {std::pair {x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}})
                group.vertices.push_back({x, y, 0, {}});
            Polygon square;
            square.material = white.number;
            square.corners = {first, first + 1, first + 2, first + 3};
            part.polygons.push_back(square);
        }
    // A glyph without ink, such as a space, gets no empty part, but its group with the four cell
    // corners is still added.
    if (!part.polygons.empty())
        group.parts.push_back(part);
    body.groups.push_back(group);
    return body;
}

} // namespace bodies
