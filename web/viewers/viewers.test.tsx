import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { EmailView, type EmailViewServices } from "./email/EmailView";
import { HtmlToolbar } from "./html/HtmlToolbar";
import { HtmlPreview, HTML_PREVIEW_SANDBOX } from "./html/HtmlPreview";
import { mountPerTest } from "../ui/testRoot";

const dom = mountPerTest();

const q = (sel: string) => dom.container.querySelector(sel) as HTMLElement | null;
const buttons = () => [...dom.container.querySelectorAll("button")];

function mime(text: string): Uint8Array {
  return new TextEncoder().encode(text.replace(/\n/g, "\r\n"));
}

const people = (n: number, p: string) => Array.from({ length: n }, (_, i) => `${p}${i}@x.test`).join(", ");

async function showEmail(bytes: Uint8Array, extra: Partial<EmailViewServices> = {}) {
  const services: EmailViewServices = {
    readFileBytes: async () => bytes,
    confirmAsk: vi.fn(async () => false),
    openExternal: vi.fn(async () => undefined),
    defaultExportPath: (_s, name) => `/mail/${name}`,
    ...extra,
  };
  const status: string[] = [];
  await act(async () => {
    dom.root.render(<EmailView path="/mail/a.eml" onStatus={(s) => status.push(s)} onOpenPath={async () => undefined} services={services} />);
  });
  for (let i = 0; i < 50 && !q(".email-body") && !q(".email-view-error"); i++) {
    await act(async () => void (await new Promise((r) => setTimeout(r, 20))));
  }
  return { services, status };
}

describe("the e-mail viewer", () => {
  it("folds people, counts failed checks and lists a risky attachment", async () => {
    await showEmail(
      mime(`Authentication-Results: mx.example.net; spf=pass; dkim=fail; dmarc=fail
Received: from a by mx.example.net
From: "Ann Lee" <ann@a.test>
To: ${people(8, "t")}
Cc: ${people(3, "c")}
Subject: Figures
Message-ID: <m1@a.test>
Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/html

<p>Hi <img src="https://t.test/a.png"><img src="https://t.test/b.png"></p>
--b
Content-Type: application/octet-stream
Content-Disposition: attachment; filename="invoice.pdf.exe"

TVo=
--b--
`),
    );
    expect(q(".email-subject")?.textContent).toBe("Figures");
    expect(q(".email-avatar")?.textContent).toBe("AL");
    expect(dom.container.querySelectorAll(".email-chip:not(.email-chip-more)").length).toBe(5);
    const more = buttons().find((b) => b.textContent === "+6 more")!;
    await act(async () => more.click());
    expect(dom.container.querySelectorAll(".email-chip:not(.email-chip-more)").length).toBe(11);
    expect(buttons().some((b) => b.textContent === "Show less")).toBe(true);
    expect([...dom.container.querySelectorAll(".email-pill")].map((p) => p.className)).toEqual([
      "email-pill email-pill-pass", "email-pill email-pill-fail", "email-pill email-pill-fail",
    ]);
    expect(q(".email-evidence")?.textContent).toContain("recorded by mx.example.net");
    expect(q(".email-failed")?.textContent).toBe("2 checks failed");
    expect(q(".email-att-risky")?.getAttribute("title")).toBe("invoice.pdf.exe can run programs on this computer");
    expect(q(".email-file")?.className).toBe("email-file email-file-danger");
    expect(buttons().find((b) => b.getAttribute("aria-label") === "Save invoice.pdf.exe")?.title).toBe("Save… (asks first)");
    expect(buttons().some((b) => b.textContent === "Show 2 web images")).toBe(true);
    const frame = q(".email-body") as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")).toBe("allow-same-origin");
    expect(frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(q(".email-foot")?.textContent).toBe("Shown safely: scripts off, web images off, links ask before opening.");
  });

  it("asks before saving a risky attachment and saves nothing when cancelled", async () => {
    const { services, status } = await showEmail(
      mime(`From: a@a.test
Subject: s
Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain

hi
--b
Content-Type: application/octet-stream
Content-Disposition: attachment; filename="run.bat"

QA==
--b--
`),
    );
    const save = buttons().find((b) => b.getAttribute("aria-label") === "Save run.bat")!;
    await act(async () => save.click());
    expect(services.confirmAsk).toHaveBeenCalledWith(expect.objectContaining({ confirmLabel: "Save anyway", danger: true }));
    expect(status).toEqual([]);
    expect(q(".email-evidence")?.textContent).toContain("None recorded");
  });

  it("offers listed pictures in the picture viewer, not the ones the body shows", async () => {
    await showEmail(
      mime(`From: a@a.test
Subject: pics
Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: multipart/related; boundary="r"

--r
Content-Type: text/html

<p><img src="cid:logo@x"></p>
--r
Content-Type: image/png
Content-ID: <logo@x>

iVBORw0KGgo=
--r--
--b
Content-Type: image/png
Content-Transfer-Encoding: base64
Content-Disposition: attachment; filename="one.png"

iVBORw0KGgo=
--b
Content-Type: image/jpeg
Content-Transfer-Encoding: base64
Content-Disposition: attachment; filename="two.jpg"

/9j/4AAQ
--b--
`),
    );
    expect([...dom.container.querySelectorAll(".email-att-name")].map((e) => e.textContent)).toEqual(["one.png", "two.jpg"]);
    const view = buttons().find((b) => b.getAttribute("aria-label") === "View two.jpg")!;
    await act(async () => view.click());
    const viewer = () => document.querySelector(".diagram-viewer");
    expect(viewer()?.getAttribute("aria-label")).toBe("two.jpg");
    expect(document.querySelector(".dv-count")?.textContent).toBe("2 / 2");
    await act(async () => (document.querySelector('[aria-label="Previous image (←)"]') as HTMLButtonElement).click());
    expect(viewer()?.getAttribute("aria-label")).toBe("one.png");
    await act(async () => (document.querySelector('[aria-label="Close (Esc)"]') as HTMLButtonElement).click());
    expect(viewer()).toBeNull();
  });

  it("lists every header in file order on demand", async () => {
    await showEmail(mime("X-First: 1\nSubject: h\nX-Folded: a\n b\n\nbody"));
    expect(q(".email-headers")).toBeNull();
    await act(async () => buttons().find((b) => b.textContent === "All headers")!.click());
    expect([...dom.container.querySelectorAll(".email-headers > div")].map((d) => d.textContent)).toEqual([
      "X-First: 1",
      "Subject: h",
      "X-Folded: a b",
    ]);
    expect(q(".email-date")?.textContent).toBe("No date");
  });

  it("shows why a file could not be opened", async () => {
    await showEmail(mime("not a message"), { readFileBytes: async () => Promise.reject("Could not read the file (404)") });
    expect(q(".email-view-error")?.textContent).toBe("Could not open this emailCould not read the file (404)/mail/a.eml");
  });
});

describe("the HTML view", () => {
  it("runs the page in a frame without the app's origin, with the frame script after the text", () => {
    act(() =>
      dom.root.render(<HtmlPreview content="<h1>Hi</h1>" autoUpdate refreshKey={0} zoom={1} onZoomGesture={() => undefined} outline={null} />),
    );
    const frame = q(".html-preview-frame") as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")).toBe(HTML_PREVIEW_SANDBOX);
    expect(HTML_PREVIEW_SANDBOX).not.toContain("allow-same-origin");
    expect(frame.getAttribute("srcdoc")).toMatch(/^<h1>Hi<\/h1><script>\(function frameMain|^<h1>Hi<\/h1><script>\(/);
    expect(frame.title).toBe("HTML preview");
  });

  it.each([
    ["source", false],
    ["split", true],
  ] as const)("shows the zoom group in %s: %s", (view, zoomShown) => {
    const onZoom = vi.fn();
    act(() =>
      dom.root.render(
        <HtmlToolbar view={view} autoUpdate zoom={1.25} onView={() => undefined} onToggleAuto={() => undefined}
          onRefresh={() => undefined} onOpenBrowser={() => undefined} onZoom={onZoom}
          outline={{ open: true, onToggle: () => undefined, shortcut: "Ctrl+Shift+I" }} />,
      ),
    );
    expect(Boolean(q(".html-zoom"))).toBe(zoomShown);
    expect(q(".html-seg .active")?.textContent).toBe(view === "source" ? "Source" : "Split");
    expect(q("[data-outline-toggle]")?.getAttribute("title")).toBe("Outline (Ctrl+Shift+I)");
    if (zoomShown) {
      const level = q(".html-zoom-level")!;
      expect([level.textContent, level.getAttribute("aria-label")]).toEqual(["125%", "Zoom 125 percent. Click to reset"]);
      act(() => level.click());
      expect(onZoom).toHaveBeenCalledWith(0);
    }
  });
});
