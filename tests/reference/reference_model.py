"""A second, independent implementation of the stepping, written straight from the model's
formulas in plain Python floats (IEEE doubles), used only to cross-check dorv-batch's sheets."""
import math, sys

def fmt(v, nd):
    if v != v: return "NaN"
    if v == math.inf: return "Infinity"
    if v == -math.inf: return "-Infinity"
    if v == 0: v = 0.0
    return "%.*f" % (nd, v)

def finite(v):
    return abs(v) <= sys.float_info.max

def div(a, b):
    """a / b as IEEE arithmetic gives it, also for a zero divisor (Python would raise)."""
    if b != 0:
        return a / b
    if a != a or a == 0:
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)

class M: pass

def run(p, bed, optHB):
    m = M()
    m.__dict__.update(p)
    N = m.NMax; c = N - 1
    # SetRunParams
    m.dx = m.InitLen / c
    delrho = (m.RhoMud - m.Rhoambient) / m.RhoMud
    gred = delrho * 9.81
    K = m.TauY / m.RhoMud
    tscale = math.sqrt(m.InitLen / 9.81) / 60
    if m.InitLen >= 10: early, lminv, late = 2.0, 0.1, 5.0
    else: early, lminv, late = 0.5, 0.02, 2.0
    BL = [None] + [b[0] for b in bed]; BE = [None] + [b[1] for b in bed]
    NB = len(bed)
    BS = [None] + [-(BE[k+1]-BE[k])/(BL[k+1]-BL[k]) for k in range(1, NB)]
    def slope(x):
        if not (x > BL[2]): return BS[1]
        if x >= BL[NB-1]: return BS[NB-1]
        lo, hi = 1, NB
        while hi - lo != 1:
            mid = lo + int(round((hi - lo) / 2))
            if x < BL[mid]: hi = mid
            else: lo = mid
        return BS[lo]
    # deposit
    Uavg = [0.0]*(N+2); Uplug=[0.0]*(N+2); UavgOld=[0.0]*(N+2); UplugOld=[0.0]*(N+2)
    X=[0.0]*(N+2); DN=[0.0]*(N+2); DC=[0.0]*(N+1); Vol=[0.0]*(N+1); UaC=[0.0]*(N+1); UpC=[0.0]*(N+1)
    for i in range(1, N+1):
        Uplug[i]=1.01e-10; Uavg[i]=9.999e-11; UavgOld[i]=Uavg[i]; UplugOld[i]=Uplug[i]
        X[i]=(i-1)*m.dx + m.XTail
    for j in range(1, c+1):
        xi = ((j-1)*m.dx + m.dx/2)/m.InitLen
        DC[j] = (xi - xi*xi)*(4*m.Dmax)
        Vol[j] = (X[j+1]-X[j])*DC[j]
    out = []; front = []
    T = 0.0; dt = m.delt/60; fwt = m.fwf; owt = m.owf
    def wfront(): front.append((fmt(T,4), fmt(X[N],4), fmt(Uavg[N],4)))
    def wprof(): out.append([fmt(T,3)] + [(fmt(X[i],3), fmt(DN[i],8), fmt(Uavg[i],8)) for i in range(1,N+1)])
    wfront(); wprof()
    status = None; stop = False
    n = m.HBExp; delt = m.delt
    if optHB:
        a = 1 + 1/n
        ShapeU = (1/n + 1)/(1/n + 2)
        ShapeUU = (1 - 2/(a+1)) + 1/(2/n + 3)
        Cbed = (1/n + 1) ** n
        Cpp = (ShapeU - ShapeUU)/(1 - ShapeU)
        Cap = (1 - ShapeUU)/(1 - ShapeU)
    else:
        r = m.HBExp
        tab = tables(r)
    def F(k): return DN[k]*((Uavg[k]*Uavg[k] + Cpp*(Uplug[k]*Uplug[k])) - (Cap*Uavg[k])*Uplug[k])
    def sg(v): return div(v, abs(v))
    while True:
        T = T + dt
        for j in range(1, c+1):
            UaC[j] = (Uavg[j+1]+Uavg[j])*0.5; UpC[j]=(Uplug[j+1]+Uplug[j])*0.5
        for i in range(2, c+1):
            DN[i] = ((X[i+1]-X[i])*DC[i-1] + (X[i]-X[i-1])*DC[i])/(X[i+1]-X[i-1])
        DN[1]=0.0; DN[N]=0.0
        for i in range(1, N+1):
            G = gred*slope(X[i])
            if optHB:
                sgnA = sg(Uavg[i]); sgnP = sg(Uplug[i])
                if i == 1:
                    dxn = X[2]-X[1]; D = DC[1]; q = UaC[1]/UpC[1]; w = Uplug[1]
                    P = ((gred*-2)*DC[1])/dxn
                    Mt = F(2)/DC[1]/dxn
                    A = ((UaC[1]-UpC[1])*(Uplug[2]-Uplug[1]))/dxn
                    ysg = sgnA
                elif i < N:
                    dxn = X[i+1]-X[i-1]; D = DN[i]; q = Uavg[i]/Uplug[i]; w = Uplug[i]
                    P = ((DC[i]-DC[i-1])*(gred*-2))/dxn
                    Mt = F(i+1)/DN[i]/dxn - F(i-1)/DN[i]/dxn
                    A = ((Uavg[i]-Uplug[i])*(Uplug[i+1]-Uplug[i-1]))/dxn
                    ysg = sgnA
                else:
                    dxn = X[N]-X[c]; D = DC[c]; q = UaC[c]/UpC[c]; w = UpC[c]
                    P = ((gred*2)*DC[c])/dxn
                    Mt = (-F(c))/DC[c]/dxn
                    A = ((UaC[c]-UpC[c])*(Uplug[N]-Uplug[c]))/dxn
                    ysg = sg(Uavg[c])
                Dplug = ((q-ShapeU)*D)/(1-ShapeU)
                base = abs(w/m.GammaR/(D-Dplug))
                pw = base if n == 1 else base ** n
                V = ((pw*(-sgnP*Cbed))*K)/D
                Y = (-K/D)*sgnA
                Yp = (-K/Dplug)*ysg
                Uavg[i] = ((((G+P)+V)+Y)+Mt)*delt + UavgOld[i]
                Uplug[i] = (((G+P)+A)+Yp)*delt + UplugOld[i]
                if 1 < i < N:
                    e = abs((DN[i+1]-2*DN[i])+DN[i-1])*m.ArtVisc/((abs(DN[i+1])+2*abs(DN[i]))+abs(DN[i-1]))
                    Uavg[i] = Uavg[i] + e*((Uavg[i+1]-2*Uavg[i])+Uavg[i-1])
                    Uplug[i] = Uplug[i] + e*((Uplug[i+1]-2*Uplug[i])+Uplug[i-1])
                if i == 1:
                    if T/tscale >= 50:
                        qq = div(UplugOld[1], Uplug[1])
                        if not (qq >= 0): Uplug[1] = 1e-6
                q = div(Uavg[i], Uplug[i])
                if not (q > ShapeU): Uavg[i] = (ShapeU + 0.001)*Uplug[i]
                elif q >= 1: Uavg[i] = Uplug[i]*0.999
            else:
                key = lambda v, d: v/(d*m.GammaR)
                if i == 1:
                    dxn = X[2]-X[1]
                    A0,_,C0 = look(tab, key(abs(UpC[1]), DC[1]))
                    Ap,Bp,_ = look(tab, key(abs(Uavg[2]), DN[2]))
                    kf = key(Uplug[1], DC[1]); D = DC[1]
                    P = ((-2*gred)*DC[1])/dxn
                    bp = 1 - Bp/(Ap*Ap)
                    Adv = ((Uavg[2]*Uavg[2])*bp*DN[2])/(D*dxn)
                elif i < N:
                    dxn = X[i+1]-X[i-1]
                    A0,_,C0 = look(tab, key(abs(Uplug[i]), DN[i]))
                    if i == 2: Am,Bm,_ = look(tab, key(abs(UpC[1]), DC[1]))
                    else: Am,Bm,_ = look(tab, key(abs(Uplug[i-1]), DN[i-1]))
                    if i == c: Ap,Bp,_ = look(tab, key(abs(UpC[i]), DC[i]))
                    else: Ap,Bp,_ = look(tab, key(abs(Uplug[i+1]), DN[i+1]))
                    kf = key(Uplug[i], DN[i]); D = DN[i]
                    P = ((-2*gred)*(DC[i]-DC[i-1]))/dxn
                    bp = 1 - Bp/(Ap*Ap); bm = 1 - Bm/(Am*Am)
                    Adv = ((Uavg[i+1]*Uavg[i+1])*bp*DN[i+1] - (Uavg[i-1]*Uavg[i-1])*bm*DN[i-1])/(D*dxn)
                else:
                    dxn = X[N]-X[c]
                    A0,_,C0 = look(tab, key(abs(UpC[c]), DC[c]))
                    Am,Bm,_ = look(tab, key(abs(Uplug[c]), DN[c]))
                    kf = key(Uplug[N], DC[c]); D = DC[c]
                    P = ((2*gred)*DC[c])/dxn
                    bm = 1 - Bm/(Am*Am)
                    Adv = (-((Uavg[c]*Uavg[c])*bm*DN[c]))/(D*dxn)
                Kb = (C0*kf + 1) - 1/(r*C0*kf + 1)
                Ff = -(K/D)*Kb
                Uavg[i] = (((G+P)+Ff)+Adv)*delt + UavgOld[i]
                if 1 < i < N:
                    e = m.ArtVisc*abs((DN[i+1]-2*DN[i])+DN[i-1])/((2*abs(DN[i])+abs(DN[i+1]))+abs(DN[i-1]))
                    Uavg[i] = Uavg[i] + e*((Uavg[i+1]-2*Uavg[i])+Uavg[i-1])
                Uplug[i] = Uavg[i]/A0
        if not (Uavg[N] >= 0):
            if not (T > early): Uavg[N] = 1.01e-10
            else: status = "gas"; stop = True
        if not (Uavg[N] >= lminv) and T > late: status = "gas"; stop = True
        for i in range(1, N+1):
            X[i] = Uavg[i]*delt + X[i]; UavgOld[i]=Uavg[i]; UplugOld[i]=Uplug[i]
        sound = True
        for j in range(1, c+1):
            w_ = X[j+1]-X[j]
            DC[j] = Vol[j]/w_ if w_ != 0 else math.copysign(math.inf, Vol[j]) if Vol[j] != 0 else math.nan
            sound = sound and w_ > 0 and finite(DC[j])
        sound = sound and all(finite(X[i]) and finite(Uavg[i]) and finite(Uplug[i]) for i in range(1, N+1))
        if not sound:
            status = "unsound"; break
        if not ((fwt - T)/dt > 1):
            if stop: break
            wfront(); fwt = m.fwf + fwt
            if not ((owt - T)/dt > 1):
                wprof(); owt = m.owf + owt
        if stop or T >= m.EndTime: break
    wfront(); wprof()
    return front, out, status

def tables(r):
    dEta = 1/50
    Eta = [None] + [(i-1)*dEta for i in range(1, 52)]
    key = [None, 1.0e-6]
    for j in range(2, 42): key.append(key[j-1]*1.6)
    UA=[None]; US=[None]; BR=[None]
    for j in range(1, 42):
        Xk = key[j]; s = 2.0; passes = 0
        while True:
            Kb = (Xk*s + 1) - 1/(r*s*Xk + 1)
            Gam = [None]*52
            for i in range(1, 52):
                Tt = (1-Eta[i])*Kb
                Bc = (1/r + 1) - Tt
                Gam[i] = 0.5*math.sqrt(Bc*Bc + (1-Eta[i])*(4/r)*Kb) - ((r+1) - (1-Eta[i])*r*Kb)/(2*r)
            sm = 0.0
            for i in range(2, 51): sm = sm + Gam[i]
            Vs = ((Gam[51]+Gam[1]) + 2*sm)*dEta/2
            new = Gam[1]/Vs
            passes += 1
            done = not (abs(new - s) > 1.01e-10)
            s = new
            if done or passes >= 1000: break
        BR.append(s)
        GS = [0.0]*52; Vel=[0.0]*52
        GS[2] = Gam[2]; Vel[2] = (Gam[2]+Gam[1])*0.5*dEta
        for i in range(3, 52):
            GS[i] = GS[i-1] + Gam[i]
            Vel[i] = ((Gam[i]+Gam[1]) + 2*GS[i-1])*0.5*dEta
        s1 = 0.0; s2 = 0.0
        for i in range(2, 51): s1 = s1 + Vel[i]
        for i in range(2, 51): s2 = s2 + Vel[i]*Vel[i]
        Vm = (2*s1 + Vel[51])*dEta/2
        V2 = (Vel[51]*Vel[51] + 2*s2)*dEta/2
        UA.append(Vm/Vs); US.append(V2/(Vs*Vs))
    return key, UA, US, BR

def look(tab, x):
    key, UA, US, BR = tab
    if not (x > key[1]): return UA[1], US[1], BR[1]
    if not (x < key[41]): return UA[41], US[41], BR[41]
    lo, hi = 1, 41
    while hi - lo != 1:
        mid = lo + int(round((hi-lo)/2))
        if x >= key[mid]: lo = mid
        else: hi = mid
    f = (x - key[lo])/(key[hi]-key[lo])
    return UA[lo] + f*(UA[hi]-UA[lo]), US[lo] + f*(US[hi]-US[lo]), BR[lo] + f*(BR[hi]-BR[lo])

