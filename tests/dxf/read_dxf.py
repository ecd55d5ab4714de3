# Reads a DXF file with ezdxf and prints the drawing unit as ezdxf understands it ("UNITS n",
# $INSUNITS), then each polyline: whether it is closed and its vertices as "x y bulge".
import sys
import ezdxf

doc = ezdxf.readfile(sys.argv[1])
print("UNITS", doc.header.get("$INSUNITS", 0))
for e in doc.modelspace():
    print("ENTITY", e.dxftype(), e.dxf.layer)
    if e.dxftype() == "POLYLINE":
        print("CLOSED", 1 if e.is_closed else 0)
        for v in e.vertices:
            print("V %.12g %.12g %.12g" % (v.dxf.location.x, v.dxf.location.y, v.dxf.bulge))
