"""What physics and geometry expect of a run, computed from the inputs and the printed sheets
alone: plug flow of a Bingham and a Herschel-Bulkley layer, the static yield-stress mound, the
deposit's volume and energy."""
import math

from sheets import GRAVITY, X_PRINT, D_PRINT


# --- Bingham plug flow in a wide channel ------------------------------------------------------
# Buckingham's relation for steady uniform Bingham flow, in its form for a wide open channel
# (Buckingham 1921; for mud, Coussot 1994, J. Hydraul. Res. 32): a layer of thickness h under
# the surface gradient Sf, with yield stress tau_y and plastic viscosity mu, carries a plug of
# thickness hp = tau_y / (drho g Sf) over a sheared layer, and its mean velocity is
#     U = drho g Sf h^2 / (3 mu) * (1 - 3/2 xi + 1/2 xi^3),  xi = hp / h.
# The program's Bingham law, tau = tau_y (1 + rate / GammaR), has mu = tau_y / GammaR.

def plug_thickness(tau_y, drho, surface_slope):
    return tau_y / (drho * GRAVITY * surface_slope)


def buckingham_velocity(h, surface_slope, tau_y, gamma_r, drho):
    mu = tau_y / gamma_r
    xi = plug_thickness(tau_y, drho, surface_slope) / h
    if xi >= 1:
        return 0.0
    return drho * GRAVITY * surface_slope * h * h / (3 * mu) * (1 - 1.5 * xi + 0.5 * xi * xi * xi)


def buckingham_thickness(u, surface_slope, tau_y, gamma_r, drho):
    """The thickness whose plug flow has the mean velocity u (the relation rises with h)."""
    lo = plug_thickness(tau_y, drho, surface_slope)
    hi = 2 * lo
    while buckingham_velocity(hi, surface_slope, tau_y, gamma_r, drho) < u:
        hi *= 2
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if buckingham_velocity(mid, surface_slope, tau_y, gamma_r, drho) < u:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


# --- Herschel-Bulkley plane flow --------------------------------------------------------------
# Steady uniform flow of a Herschel-Bulkley fluid, tau = tau_y + k rate^n, down a wide plane
# (Coussot 1994; Huang & Garcia 1998, J. Fluid Mech. 374): the shear stress grows linearly with
# depth below the surface, so the top hp = tau_y / (drho g Sf) of the layer is an unsheared plug
# and the sheared layer beneath, hs = h - hp, shears at ((tau - tau_y) / k)^(1/n). Integrated
# over the depth,
#     U_plug = n / (n + 1) (drho g Sf / k)^(1/n) hs^((n+1)/n),   U = U_plug (1 - n/(2n+1) hs/h).
# The program's law, tau = tau_y (1 + (rate / GammaR)^n), has k = tau_y / GammaR^n; for n = 1 this
# is Buckingham's relation above.

def hb_plane_flow_velocity(h, surface_slope, tau_y, gamma_r, n, drho):
    hp = plug_thickness(tau_y, drho, surface_slope)
    if hp >= h:
        return 0.0
    hs = h - hp
    k = tau_y / gamma_r ** n
    plug = n / (n + 1) * (drho * GRAVITY * surface_slope / k) ** (1 / n) * hs ** ((n + 1) / n)
    return plug * (1 - n / (2 * n + 1) * hs / h)


# --- the static yield-stress mound ------------------------------------------------------------
# A mound at rest on a flat bed, held by its yield stress alone, is thinnest for its volume when
# the yield stress is reached everywhere at the bed: drho g h dh/dd = tau_y, so
# h = sqrt(2 tau_y d / (drho g)) at the distance d from the nearer end (Nye 1951, Proc. R. Soc.
# A 207, the perfectly plastic ice sheet; Coussot, Proust & Ancey 1996, J. Non-Newtonian Fluid
# Mech. 66, for deposits of mud). A
# symmetric mound of length l holds 2 * (2/3) k (l/2)^(3/2) with k = sqrt(2 tau_y / (drho g)).

def mound_length(volume, tau_y, drho):
    k = math.sqrt(2 * tau_y / (drho * GRAVITY))
    return 2 * (volume / (4.0 / 3.0 * k)) ** (2.0 / 3.0)


def mound_height(length, tau_y, drho):
    return math.sqrt(2 * tau_y * (length / 2) / (drho * GRAVITY))


# --- the deposit ------------------------------------------------------------------------------
# A parabolic mound cut into c cells of equal length, each as thick as the parabola at its
# centre. Summed, the cells hold the midpoint rule's value of the parabola's area,
# (2/3) L Dmax (1 + 1/(2 c^2)), a little more than the exact (2/3) L Dmax.

def cell_volumes(length, dmax, cells):
    dx = length / cells
    return [dx * (4 * dmax) * ((j + 0.5) / cells - ((j + 0.5) / cells) ** 2) for j in range(cells)]


def midpoint_parabola_volume(length, dmax, cells):
    return 2.0 / 3.0 * length * dmax * (1 + 1 / (2 * cells * cells))


def start_of_step(block, step):
    """The node locations of the start of the step that wrote the block. A block prints the
    nodes where the step has moved them, with the velocities that moved them, but the depths
    of the step's start."""
    return [x - u * step for x, u in zip(block.x, block.velocity)]


def node_depths(x, cell_depths):
    """Depths at the interior nodes, linear between the centres of the two cells that meet there."""
    return [((x[i + 1] - x[i]) * cell_depths[i - 1] + (x[i] - x[i - 1]) * cell_depths[i]) / (x[i + 1] - x[i - 1])
            for i in range(1, len(x) - 1)]


def node_depth_bound(x, volumes, i):
    """How far the depth at interior node i can move when each printed location is off by half
    a unit of its last digit, plus the depth's own rounding."""
    def depth(xs):
        w = [xs[j + 1] - xs[j] for j in range(len(xs) - 1)]
        a, b = volumes[i - 1] / w[i - 1], volumes[i] / w[i]
        return (w[i] * a + w[i - 1] * b) / (xs[i + 1] - xs[i - 1])
    base = depth(x)
    bound = D_PRINT
    for k in (i - 1, i, i + 1):
        moved = list(x)
        moved[k] += X_PRINT
        bound += abs(depth(moved) - base)
    return bound


def energy(case, volumes, block):
    """Potential energy of the mud above the ambient fluid plus its kinetic energy, per unit
    width (J/m), cell by cell: each cell's volume at its centre, its depth-averaged velocity
    the mean of its two nodes'."""
    x = start_of_step(block, case.step())
    drho = case.RhoMud - case.Rhoambient
    total = 0.0
    for j, v in enumerate(volumes):
        centre = 0.5 * (x[j] + x[j + 1])
        h = v / (x[j + 1] - x[j])
        u = 0.5 * (block.velocity[j] + block.velocity[j + 1])
        total += drho * GRAVITY * v * (case.elevation_at(centre) + 0.5 * h) + 0.5 * case.RhoMud * v * u * u
    return total
