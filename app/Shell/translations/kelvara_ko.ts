<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>Shell</name>
    <message>
        <source>About Kelvara</source>
        <translation>Kelvara 정보</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>설정…</translation>
    </message>
    <message>
        <source>Import Video...</source>
        <translation>비디오 가져오기...</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>내보내기…</translation>
    </message>
    <message>
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>편집</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>도움말</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>Follow System</source>
        <translation>시스템 설정 따르기</translation>
    </message>
    <message>
        <source>Your clips are ready.</source>
        <translation>클립이 준비되었습니다.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
</context>
<context>
    <name>AccountFooter</name>
    <message>
        <source>Account &amp; Credits</source>
        <translation>계정 및 크레딧</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>크레딧</translation>
    </message>
    <message>
        <source>+ Add</source>
        <translation>+ 추가</translation>
    </message>
    <message>
        <source>Buy credits</source>
        <translation>크레딧 구매</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>로그인</translation>
    </message>
</context>
<context>
    <name>AboutView</name>
    <message>
        <source>AI-powered short-form cuts from your long videos.</source>
        <translation>AI가 긴 동영상으로 숏폼 클립을 만듭니다.</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>General</source>
        <translation>일반</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>저장 공간</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>크레딧</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>OnboardingFlow</name>
    <message>
        <source>Back</source>
        <translation>뒤로</translation>
    </message>
</context>
<context>
    <name>kelvara::OnboardingModel</name>
    <message>
        <source>Step %1 of %2</source>
        <translation>%2단계 중 %1단계</translation>
    </message>
    <message>
        <source>Up to 10 vertical clips</source>
        <translation>최대 10개의 세로 클립</translation>
    </message>
    <message>
        <source>Kelvara scans your long video for the strongest moments and cuts them into ready-to-post 9:16 shorts.</source>
        <translation>Kelvara가 긴 동영상에서 가장 강렬한 순간을 찾아 바로 게시할 수 있는 9:16 쇼츠로 잘라냅니다.</translation>
    </message>
    <message>
        <source>Taglines and captions baked in</source>
        <translation>태그라인과 자막 포함</translation>
    </message>
    <message>
        <source>Every clip gets an attention-grabbing tagline and on-brand captions — no extra editing pass.</source>
        <translation>모든 클립에 눈길을 끄는 태그라인과 브랜드에 맞는 자막이 붙습니다. 추가 편집이 필요 없습니다.</translation>
    </message>
    <message>
        <source>TikTok, Reels &amp; Shorts ready</source>
        <translation>TikTok, Reels, Shorts에 바로 사용</translation>
    </message>
    <message>
        <source>Export in the right aspect ratio and format for every short-form platform.</source>
        <translation>모든 숏폼 플랫폼에 맞는 화면 비율과 형식으로 내보냅니다.</translation>
    </message>
    <message>
        <source>Import a video</source>
        <translation>동영상 가져오기</translation>
    </message>
    <message>
        <source>Drag a long video into Kelvara, or pick one from your library to get started.</source>
        <translation>긴 동영상을 Kelvara로 끌어오거나 보관함에서 선택해 시작하세요.</translation>
    </message>
    <message>
        <source>Hit Analyze</source>
        <translation>Analyze 누르기</translation>
    </message>
    <message>
        <source>When you run your first analysis you’ll sign in, and your %1 free credits kick in automatically.</source>
        <translation>처음 분석할 때 로그인하면 무료 크레딧 %1개가 자동으로 적용됩니다.</translation>
    </message>
    <message>
        <source>Review and export</source>
        <translation>검토 후 내보내기</translation>
    </message>
    <message>
        <source>Tune the suggested clips, then export the ones you love. That’s the whole loop.</source>
        <translation>제안된 클립을 다듬고 마음에 드는 것을 내보내세요. 이게 전부입니다.</translation>
    </message>
    <message>
        <source>Quality comes from the model. </source>
        <translation>품질은 모델에서 나옵니다. </translation>
    </message>
    <message>
        <source>Kelvara sends only the transcript text to a large language model that reads the whole video and picks the moments worth clipping.</source>
        <translation>Kelvara는 대규모 언어 모델에 대본 텍스트만 보냅니다. 모델이 동영상 전체를 읽고 클립으로 만들 만한 순간을 고릅니다.</translation>
    </message>
    <message>
        <source>You’ll start with %1 free credits.</source>
        <translation>무료 크레딧 %1개로 시작합니다.</translation>
    </message>
</context>
<context>
    <name>SidebarView</name>
    <message>
        <source>New Import</source>
        <translation>새로 가져오기</translation>
    </message>
    <message>
        <source>LIBRARY</source>
        <translation>라이브러리</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>Delete Video?</source>
        <translation>동영상을 삭제할까요?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Couldn’t delete this video</source>
        <translation>이 동영상을 삭제할 수 없습니다</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Already in library</source>
        <translation>이미 라이브러리에 있음</translation>
    </message>
    <message>
        <source>This will permanently delete "%1" and all associated artifacts, candidates, and processing data.</source>
        <translation>"%1" 및 관련된 모든 생성물, 후보, 처리 데이터가 영구적으로 삭제됩니다.</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>Filter library</source>
        <translation>라이브러리 필터</translation>
    </message>
</context>
<context>
    <name>SidebarToggleButton</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>사이드바 전환</translation>
    </message>
</context>
<context>
    <name>SidebarMenu</name>
    <message>
        <source>Re-analyze…</source>
        <translation>다시 분석…</translation>
    </message>
    <message>
        <source>Restyle…</source>
        <translation>스타일 변경…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
</context>
</TS>
